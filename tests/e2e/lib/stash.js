// Helpers for driving the stash screens of the real program.
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

import { button, click, shown, waitFor } from "./wait.js";

export async function chooseWorkspace(app, dir) {
  fs.mkdirSync(dir, { recursive: true });
  await app.queueDialogAnswers({ pick: dir });
  await click(app, button("Choose Workspace Folder"));
  await waitFor(async () => (await app.call("get_workspace_path")) === dir, "the workspace chosen");
}

// Whether no laid-out element matches `xpath` (answered inside the page, so an
// element removed meanwhile cannot go stale on the way back).
export function noneShown(app, xpath) {
  return app.driver.executeScript(
    `const found = document.evaluate(arguments[0], document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
     for (let i = 0; i < found.snapshotLength; ++i) if (found.snapshotItem(i).getClientRects().length > 0) return false;
     return true;`,
    xpath,
  );
}

export async function openStash(app) {
  await click(app, button("Stash"));
  await waitFor(() => shown(app, "//h1[.='Stash']"), "the stash screen");
}

// The yarn records of the workspace, by id.
export function yarnFiles(ws) {
  const dir = path.join(ws, "stash");
  if (!fs.existsSync(dir)) return {};
  const records = {};
  for (const name of fs.readdirSync(dir)) {
    if (!name.endsWith(".json") || name === "containers.json") continue;
    try {
      const record = JSON.parse(fs.readFileSync(path.join(dir, name), "utf8"));
      records[record.id] = record;
    } catch {
      // Being replaced right now.
    }
  }
  return records;
}

export const yarnNamed = (ws, name) => Object.values(yarnFiles(ws)).find((y) => y.name === name);

// A PNG of the given size, a colour gradient, made without any image library.
export function writeGradientPng(file, width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, "ascii");
    data.copy(out, 8);
    out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // RGB
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    const row = y * (width * 3 + 1);
    for (let x = 0; x < width; x++) {
      rows[row + 1 + x * 3] = Math.round((x / width) * 255);
      rows[row + 2 + x * 3] = Math.round((y / height) * 255);
      rows[row + 3 + x * 3] = 160;
    }
  }
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
  fs.writeFileSync(file, png);
  return file;
}

// The labels of the list's rows, top to bottom.
export function listedYarns(app) {
  return app.driver.executeScript(
    `const list = document.querySelector("ul[aria-label='Yarns']");
     return list ? [...list.children].map((row) => row.querySelector("span.truncate").textContent) : [];`,
  );
}

// The board's columns, left to right, each with the labels of its cards.
export function boardColumns(app) {
  return app.driver.executeScript(
    `return [...document.querySelectorAll("[data-column-id]")].map((col) => ({
       name: col.getAttribute("aria-label"),
       yarns: [...col.querySelectorAll("[data-yarn-id] .truncate.text-sm")].map((el) => el.textContent),
     }));`,
  );
}
