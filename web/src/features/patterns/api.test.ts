import { describe } from "vitest";
import { itSendsExactly } from "@/test/apiCases";
import { annotationsApi, patternsApi } from "./api";
import type { AnnotationPage } from "./types";

const annotation = { pattern_id: "p1", page: 2 } as AnnotationPage;

describe("patternsApi", () => {
  itSendsExactly([
    ["patternsApi.import", () => patternsApi.import("Socks"), "import_pattern", '{"title":"Socks"}'],
    [
      "patternsApi.importData",
      () => patternsApi.importData("Socks", "socks.pdf", [37, 80, 68, 70]),
      "import_pattern_data",
      '{"title":"Socks","filename":"socks.pdf","data":[37,80,68,70]}',
    ],
    ["patternsApi.list", () => patternsApi.list(), "list_patterns", "{}"],
    ["patternsApi.delete", () => patternsApi.delete("pat"), "delete_pattern", '{"patternId":"pat"}'],
    ["patternsApi.getAssetUri", () => patternsApi.getAssetUri("pat"), "get_pattern_asset_uri", '{"patternId":"pat"}'],
    [
      "patternsApi.renderPage",
      () => patternsApi.renderPage("pat", 0, 1.5),
      "render_pdf_page",
      '{"patternId":"pat","page":0,"scale":1.5}',
    ],
  ]);
});

describe("annotationsApi", () => {
  itSendsExactly([
    [
      "annotationsApi.get",
      () => annotationsApi.get("pat", 2, "p-1"),
      "get_annotations",
      '{"patternId":"pat","page":2,"projectId":"p-1"}',
    ],
    [
      "annotationsApi.save",
      () => annotationsApi.save(annotation, "p-1"),
      "save_annotations",
      '{"annotation":{"pattern_id":"p1","page":2},"projectId":"p-1"}',
    ],
  ]);
});
