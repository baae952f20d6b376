import { invoke, type ByteArray } from "@/lib/invoke";

export interface FileFilter {
  name: string;
  extensions: string[];
}

// The touch build picks files itself: the host's open-file dialog answers a
// path (null when dismissed), and the host reads the picked file whole.
export async function pickFileBytes(filter: FileFilter): Promise<ByteArray | null> {
  const path = await invoke<string | null>("dialog:open", {
    options: { multiple: false, directory: false, filters: [filter] },
  });
  if (path === null) return null;
  const bytes = await invoke<ByteArray | ArrayBuffer>("fs:read_file", { path });
  return Array.isArray(bytes) ? bytes : Array.from(new Uint8Array(bytes));
}

export const pickImageBytes = () => pickFileBytes({ name: "Image", extensions: ["jpg", "jpeg", "png"] });
