import { invoke, type ByteArray } from "@/lib/invoke";
import type { AnnotationPage, PatternMeta } from "./types";

// One function per command, keys in a fixed order, values passed on unchanged
// (see the workspace's api.ts).
export const patternsApi = {
  import: (title: string) => invoke<PatternMeta>("import_pattern", { title }),
  importData: (title: string, filename: string, data: ByteArray) =>
    invoke<PatternMeta>("import_pattern_data", { title, filename, data }),
  list: () => invoke<PatternMeta[]>("list_patterns"),
  delete: (patternId: string) => invoke<null>("delete_pattern", { patternId }),
  getAssetUri: (patternId: string) => invoke<string>("get_pattern_asset_uri", { patternId }),
  renderPage: (patternId: string, page: number, scale: number) =>
    invoke<string>("render_pdf_page", { patternId, page, scale }),
};

export const annotationsApi = {
  get: (patternId: string, page: number, projectId: string) =>
    invoke<AnnotationPage>("get_annotations", { patternId, page, projectId }),
  save: (annotation: AnnotationPage, projectId: string) =>
    invoke<null>("save_annotations", { annotation, projectId }),
};
