// A small PDF written at test time: US Letter pages, each with a chart-like
// grid and its number in large type, so a page on screen tells which it is.
import fs from "node:fs";

function pageContent(n) {
  const lines = [];
  // A 20 x 24 grid of 24-point cells, as on a knitting chart.
  lines.push("0.6 g 0.5 w");
  for (let i = 0; i <= 20; i++) lines.push(`${66 + i * 24} 120 m ${66 + i * 24} 696 l S`);
  for (let j = 0; j <= 24; j++) lines.push(`66 ${120 + j * 24} m 546 ${120 + j * 24} l S`);
  lines.push("0 g BT /F1 48 Tf 230 720 Td (Page " + n + ") Tj ET");
  return lines.join("\n");
}

export function patternPdf(pageCount = 3) {
  const objects = [];
  const pageIds = [];
  const add = (body) => {
    objects.push(body);
    return objects.length;
  };
  const catalog = add(null);
  const pages = add(null);
  const font = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (let n = 1; n <= pageCount; n++) {
    const stream = pageContent(n);
    const content = add(`<< /Length ${Buffer.byteLength(stream)} >>\nstream\n${stream}\nendstream`);
    pageIds.push(
      add(
        `<< /Type /Page /Parent ${pages} 0 R /MediaBox [0 0 612 792] /Contents ${content} 0 R ` +
          `/Resources << /Font << /F1 ${font} 0 R >> >> >>`,
      ),
    );
  }
  objects[catalog - 1] = `<< /Type /Catalog /Pages ${pages} 0 R >>`;
  objects[pages - 1] = `<< /Type /Pages /Kids [${pageIds.map((id) => `${id} 0 R`).join(" ")}] /Count ${pageCount} >>`;

  let out = "%PDF-1.4\n";
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(Buffer.byteLength(out));
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = Buffer.byteLength(out);
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) out += `${String(offset).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root ${catalog} 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, "latin1");
}

export function writePatternPdf(file, pageCount = 3) {
  fs.writeFileSync(file, patternPdf(pageCount));
  return file;
}
