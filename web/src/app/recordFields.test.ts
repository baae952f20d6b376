import { existsSync, readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";
import { describe, expect, it } from "vitest";
import { coreRecordFields, type CoreRecord } from "@/test/coreDriver";

// The records the core exchanges against the interface's spelling of each in
// the features' types.ts, the way coreCommands.test.ts holds the commands: a
// field renamed, left out or added on one side, or a type or a null that
// differs, fails here instead of leaving a screen blank.

interface SpelledField {
  type: string;
  optional: boolean;
}

// An interface, or a type alias of an object type, as the interface spells it.
interface Declaration {
  name: string;
  file: string;
  own: Map<string, SpelledField>;
  extends: string[];
  // It has an index signature, so that any key passes.
  loose: boolean;
}

// Where the interface spells a record otherwise on purpose, each with its
// reason. An entry that no longer applies fails the check as well.
interface Exceptions {
  // Records spelled under another name, or in a file other than a types.ts.
  spelledAs: Record<string, { file: string; name: string }>;
  // Declarations that spell a record without fields the core reads as
  // optional: what a command is sent, where the rest goes another way.
  partOf: Record<string, { record: string; without: string[] }>;
  // Declarations of a types.ts that spell no record of the core, and why.
  notRecords: Record<string, string>;
}

const EXCEPTIONS: Exceptions = {
  spelledAs: {
    // The client types a project loosely; the screens read it as this.
    Project: { file: "features/projects/projectRecord.ts", name: "ProjectRecord" },
  },
  partOf: {
    // update_workspace_settings is sent the settings; the themes are saved
    // by save_custom_themes.
    WorkspaceSettingsUpdate: { record: "WorkspaceSettings", without: ["custom_themes"] },
  },
  notRecords: {
    Project: "the client's loose type of a project: an id, a title and whatever else the core answers",
    LineShape: "a shape of the drawing layer, which the core keeps as text it never reads (markup_layer)",
    TextShape: "a shape of the drawing layer, which the core keeps as text it never reads (markup_layer)",
  },
};

// ---- reading the declarations with the TypeScript compiler ----

const listOf = (element: string) => (element.includes(" ") ? `(${element})[]` : `${element}[]`);

// The type in the core's words: keywords and literals by their kind, aliases
// expanded, lists as "T[]", null last ("T | null"), other names as they are
// (or as the record they stand for).
function typeText(node: ts.TypeNode, aliases: Map<string, ts.TypeNode>, renamed: Map<string, string>): string {
  const parts: string[] = [];
  const collect = (n: ts.TypeNode): void => {
    if (ts.isUnionTypeNode(n)) n.types.forEach(collect);
    else if (ts.isParenthesizedTypeNode(n)) collect(n.type);
    else if (ts.isTypeOperatorNode(n) && n.operator === ts.SyntaxKind.ReadonlyKeyword) collect(n.type);
    else if (ts.isArrayTypeNode(n)) parts.push(listOf(typeText(n.elementType, aliases, renamed)));
    else if (ts.isLiteralTypeNode(n)) {
      const literal = n.literal;
      if (literal.kind === ts.SyntaxKind.NullKeyword) parts.push("null");
      else if (ts.isStringLiteral(literal)) parts.push("string");
      else if (ts.isNumericLiteral(literal)) parts.push("number");
      else parts.push("boolean");
    } else if (ts.isTypeReferenceNode(n)) {
      const name = n.typeName.getText();
      const [element] = n.typeArguments ?? [];
      if ((name === "Array" || name === "ReadonlyArray") && element)
        parts.push(listOf(typeText(element, aliases, renamed)));
      else if (aliases.has(name)) collect(aliases.get(name)!);
      else parts.push(renamed.get(name) ?? name);
    } else if (n.kind === ts.SyntaxKind.StringKeyword) parts.push("string");
    else if (n.kind === ts.SyntaxKind.NumberKeyword) parts.push("number");
    else if (n.kind === ts.SyntaxKind.BooleanKeyword) parts.push("boolean");
    else parts.push(n.getText());
  };
  collect(node);
  const distinct = [...new Set(parts)];
  const nonNull = distinct.filter((p) => p !== "null");
  return [...nonNull, ...(distinct.includes("null") ? ["null"] : [])].join(" | ");
}

function memberName(name: ts.PropertyName): string {
  return ts.isIdentifier(name) || ts.isStringLiteral(name) ? name.text : name.getText();
}

interface Parsed {
  declarations: Map<string, Declaration>;
  problems: string[];
}

// The interfaces and object type aliases of the files (file name to text).
function parse(files: Record<string, string>, renamed: Map<string, string>): Parsed {
  const sources = Object.entries(files).map(([file, text]) => ({
    file,
    source: ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true),
  }));
  const aliases = new Map<string, ts.TypeNode>();
  for (const { source } of sources)
    for (const statement of source.statements)
      if (ts.isTypeAliasDeclaration(statement) && !ts.isTypeLiteralNode(statement.type))
        aliases.set(statement.name.text, statement.type);

  const declarations = new Map<string, Declaration>();
  const problems: string[] = [];
  for (const { file, source } of sources) {
    for (const statement of source.statements) {
      let members: ts.NodeArray<ts.TypeElement>;
      let heritage: string[] = [];
      if (ts.isInterfaceDeclaration(statement)) {
        members = statement.members;
        heritage = (statement.heritageClauses ?? []).flatMap((c) => c.types.map((t) => t.expression.getText()));
      } else if (ts.isTypeAliasDeclaration(statement) && ts.isTypeLiteralNode(statement.type)) {
        members = statement.type.members;
      } else continue;
      const name = statement.name.text;
      const earlier = declarations.get(name);
      if (earlier) problems.push(`${name} is declared in both ${earlier.file} and ${file}`);
      const own = new Map<string, SpelledField>();
      let loose = false;
      for (const member of members) {
        if (ts.isIndexSignatureDeclaration(member)) loose = true;
        else if (ts.isPropertySignature(member) && member.type)
          own.set(memberName(member.name), {
            type: typeText(member.type, aliases, renamed),
            optional: member.questionToken !== undefined,
          });
        else problems.push(`${name} in ${file} has a member that is no plain field: ${member.getText()}`);
      }
      declarations.set(name, { name, file, own, extends: heritage, loose });
    }
  }
  return { declarations, problems };
}

// A declaration's fields, its own and those it extends.
function fieldsOf(declaration: Declaration, all: Map<string, Declaration>): Map<string, SpelledField> {
  const fields = new Map<string, SpelledField>();
  for (const base of declaration.extends) {
    const inherited = all.get(base);
    if (inherited) for (const [name, field] of fieldsOf(inherited, all)) fields.set(name, field);
  }
  for (const [name, field] of declaration.own) fields.set(name, field);
  return fields;
}

// ---- holding one against the other ----

// Every way the interface's spelling and the core's records disagree, one
// line each.
function drift(core: readonly CoreRecord[], files: Record<string, string>, exceptions: Exceptions): string[] {
  const renamed = new Map(Object.entries(exceptions.spelledAs).map(([record, { name }]) => [name, record]));
  const { declarations, problems } = parse(files, renamed);
  const spelling = new Set<string>();

  const compare = (record: CoreRecord, declaration: Declaration, without: readonly string[]) => {
    const label = `${declaration.name} (${declaration.file})`;
    spelling.add(declaration.name);
    if (declaration.loose) problems.push(`${label} takes any key, so its fields cannot be held against the core's`);
    const spelled = fieldsOf(declaration, declarations);
    const expected = record.fields.filter((f) => f.written && !without.includes(f.name));
    for (const field of expected) {
      const ours = spelled.get(field.name);
      if (!ours) problems.push(`${label} lacks ${field.name}, which the core's ${record.name} has`);
      else {
        if (ours.type !== field.type)
          problems.push(`${label}: ${field.name} is ${ours.type}, the core's ${record.name} has ${field.type}`);
        if (ours.optional && !field.optional)
          problems.push(`${label}: ${field.name} is optional, but the core's ${record.name} always has it`);
      }
    }
    for (const name of spelled.keys())
      if (!expected.some((f) => f.name === name))
        problems.push(`${label} has ${name}, which the core's ${record.name} does not`);
  };

  for (const record of core) {
    const instead = exceptions.spelledAs[record.name];
    const declaration = declarations.get(instead?.name ?? record.name);
    if (!declaration || (instead && declaration.file !== instead.file))
      problems.push(`the core's ${record.name} is not spelled in the interface`);
    else compare(record, declaration, []);
  }
  for (const [name, { file }] of Object.entries(exceptions.spelledAs))
    if (!core.some((r) => r.name === name))
      problems.push(`${name} is listed as spelled in ${file}, but the core has no such record`);
  for (const [name, part] of Object.entries(exceptions.partOf)) {
    const record = core.find((r) => r.name === part.record);
    const declaration = declarations.get(name);
    if (!record || !declaration) {
      problems.push(`${name} is listed as part of ${part.record}, but one of the two is missing`);
      continue;
    }
    for (const left of part.without)
      if (!record.fields.some((f) => f.name === left && f.optional))
        problems.push(`${name} leaves out ${left}, which the core's ${part.record} does not read as optional`);
    compare(record, declaration, part.without);
  }
  for (const declaration of declarations.values()) {
    if (spelling.has(declaration.name) || !declaration.file.endsWith("/types.ts")) continue;
    if (!(declaration.name in exceptions.notRecords))
      problems.push(`${declaration.name} (${declaration.file}) spells no record the core exchanges`);
  }
  for (const name of Object.keys(exceptions.notRecords)) {
    if (spelling.has(name)) problems.push(`${name} is listed as no record, but it spells one`);
    if (!declarations.has(name)) problems.push(`${name} is listed as no record, but nothing declares it`);
  }
  return problems;
}

// ---- the interface's files ----

const srcDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

function interfaceFiles(exceptions: Exceptions): Record<string, string> {
  const names = readdirSync(path.join(srcDir, "features"), { withFileTypes: true })
    .filter((entry) => entry.isDirectory())
    .map((entry) => `features/${entry.name}/types.ts`)
    .filter((file) => existsSync(path.join(srcDir, file)));
  names.push(...Object.values(exceptions.spelledAs).map(({ file }) => file));
  return Object.fromEntries(names.map((file) => [file, readFileSync(path.join(srcDir, file), "utf8")]));
}

describe("the interface's records and the core's", () => {
  it("agree field for field", () => {
    expect(drift(coreRecordFields(), interfaceFiles(EXCEPTIONS), EXCEPTIONS)).toEqual([]);
  });
});

describe("drift", () => {
  const core: CoreRecord[] = [
    {
      name: "Swatch",
      fields: [
        { name: "id", type: "string", optional: false, written: true },
        { name: "rows", type: "number", optional: false, written: true },
        { name: "yarn", type: "string | null", optional: true, written: true },
        { name: "needles", type: "Needle[]", optional: false, written: true },
        { name: "old_yarn", type: "string | null", optional: true, written: false },
      ],
    },
    { name: "Needle", fields: [{ name: "size_mm", type: "number", optional: true, written: true }] },
  ];
  const none: Exceptions = { spelledAs: {}, partOf: {}, notRecords: {} };
  const file = "features/swatches/types.ts";
  const needle = "export interface Needle { size_mm: number }\n";
  const swatch = (fields: string) => ({ [file]: `${needle}export interface Swatch { ${fields} }` });
  const agreeing = "id: string; rows: number; yarn: string | null; needles: Needle[];";
  const label = `Swatch (${file})`;

  it.each<[string, Record<string, string>, Exceptions, string[]]>([
    [
      "the same fields in another order",
      swatch("needles: Needle[]; yarn: string | null; id: string; rows: number;"),
      none,
      [],
    ],
    [
      "a renamed field",
      swatch("id: string; row_count: number; yarn: string | null; needles: Needle[];"),
      none,
      [`${label} lacks rows, which the core's Swatch has`, `${label} has row_count, which the core's Swatch does not`],
    ],
    [
      "a field left out",
      swatch("id: string; yarn: string | null; needles: Needle[];"),
      none,
      [`${label} lacks rows, which the core's Swatch has`],
    ],
    [
      "a field added",
      swatch(`${agreeing} gauge: string;`),
      none,
      [`${label} has gauge, which the core's Swatch does not`],
    ],
    [
      "a field the core reads but never writes",
      swatch(`${agreeing} old_yarn: string | null;`),
      none,
      [`${label} has old_yarn, which the core's Swatch does not`],
    ],
    [
      "a null left out, a list of another record",
      swatch("id: string; rows: number; yarn: string; needles: string[];"),
      none,
      [
        `${label}: yarn is string, the core's Swatch has string | null`,
        `${label}: needles is string[], the core's Swatch has Needle[]`,
      ],
    ],
    [
      "optional where the core always has it, and where the core reads it absent",
      {
        [file]:
          "export interface Needle { size_mm?: number }\n" +
          "export interface Swatch { id: string; rows?: number; yarn?: string | null; needles: Array<Needle>; }",
      },
      none,
      [`${label}: rows is optional, but the core's Swatch always has it`],
    ],
    [
      "fields inherited, literal unions and aliases read as their kind",
      {
        [file]:
          `${needle}type Id = "a" | "b";\nexport interface Base { id: Id; rows: 1 | 2 }\n` +
          "export interface Swatch extends Base { yarn: (string | null); needles: readonly Needle[] }",
      },
      { ...none, notRecords: { Base: "the shared part of the form" } },
      [],
    ],
    [
      "a record spelled nowhere, a declaration that is no record",
      { [file]: `${needle}export interface Gauge { stitches: number }` },
      none,
      ["the core's Swatch is not spelled in the interface", `Gauge (${file}) spells no record the core exchanges`],
    ],
    [
      "a loose spelling",
      swatch(`${agreeing} [key: string]: unknown;`),
      none,
      [`${label} takes any key, so its fields cannot be held against the core's`],
    ],
    [
      "a record spelled elsewhere, and a part of one",
      {
        [file]: `${needle}export interface SwatchUpdate { id: string; rows: number; needles: Needle[] }`,
        "features/swatches/swatchRecord.ts": `export type SwatchRecord = { ${agreeing} };`,
      },
      {
        spelledAs: { Swatch: { file: "features/swatches/swatchRecord.ts", name: "SwatchRecord" } },
        partOf: { SwatchUpdate: { record: "Swatch", without: ["yarn"] } },
        notRecords: {},
      },
      [],
    ],
    [
      "exceptions that no longer apply",
      swatch(agreeing),
      {
        spelledAs: { Gauge: { file: "features/swatches/gauge.ts", name: "GaugeRecord" } },
        partOf: { SwatchUpdate: { record: "Swatch", without: ["rows"] } },
        notRecords: { Swatch: "was a draft", Shape: "gone" },
      },
      [
        "Gauge is listed as spelled in features/swatches/gauge.ts, but the core has no such record",
        "SwatchUpdate is listed as part of Swatch, but one of the two is missing",
        "Swatch is listed as no record, but it spells one",
        "Shape is listed as no record, but nothing declares it",
      ],
    ],
  ])("%s", (_case, files, exceptions, problems) => {
    expect(drift(core, files, exceptions)).toEqual(problems);
  });
});
