import { pickFileBytes } from "@/lib/touchFiles";

// The touch build's own pick of an archive to import; null when dismissed.
export const pickArchiveBytes = () => pickFileBytes({ name: "ZIP Archive", extensions: ["zip"] });
