import { invoke, type ByteArray } from "@/lib/invoke";

// The touch build picks pictures itself: the host's open-file dialog answers a
// path (null when dismissed), and the host reads the picked file whole.
export async function pickImageBytes(): Promise<ByteArray | null> {
  const path = await invoke<string | null>("dialog:open", {
    options: { multiple: false, directory: false, filters: [{ name: "Image", extensions: ["jpg", "jpeg", "png"] }] },
  });
  if (path === null) return null;
  const bytes = await invoke<ByteArray | ArrayBuffer>("fs:read_file", { path });
  return Array.isArray(bytes) ? bytes : Array.from(new Uint8Array(bytes));
}
