import { describe } from "vitest";
import { itSendsExactly } from "@/test/apiCases";
import { transferApi } from "./api";

describe("transferApi", () => {
  itSendsExactly([
    ["transferApi.exportProject", () => transferApi.exportProject("p-1"), "export_project", '{"projectId":"p-1"}'],
    ["transferApi.exportAll", () => transferApi.exportAll(), "export_all_projects", "{}"],
    [
      "transferApi.importProject",
      () => transferApi.importProject("/tmp/a.zip", ["p-1", "p-2"], [80, 75]),
      "import_project",
      '{"filePath":"/tmp/a.zip","fileBytes":[80,75],"overwriteIds":["p-1","p-2"]}',
    ],
    [
      "transferApi.importProject without bytes",
      () => transferApi.importProject(null, []),
      "import_project",
      '{"filePath":null,"fileBytes":null,"overwriteIds":[]}',
    ],
    ["transferApi.exportStash", () => transferApi.exportStash(), "export_stash", "{}"],
    [
      "transferApi.importStash",
      () => transferApi.importStash(undefined, [80, 75]),
      "import_stash",
      '{"fileBytes":[80,75]}',
    ],
    [
      "transferApi.importStash with a null path and no bytes",
      () => transferApi.importStash(null),
      "import_stash",
      '{"filePath":null,"fileBytes":null}',
    ],
  ]);
});
