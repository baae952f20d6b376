// Colours as drawn on screen, read from the web view's screenshot.

// The [r, g, b] colours at points of the viewport, from one screenshot.
export async function screenPixels(app, points) {
  const png = await app.driver.takeScreenshot();
  return app.driver.executeAsyncScript(
    `const [png, points, done] = arguments;
     const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
     createImageBitmap(new Blob([bytes], { type: "image/png" })).then((shot) => {
       const canvas = document.createElement("canvas");
       canvas.width = shot.width;
       canvas.height = shot.height;
       const ctx = canvas.getContext("2d");
       ctx.drawImage(shot, 0, 0);
       const r = devicePixelRatio || 1;
       done(points.map(([x, y]) => [...ctx.getImageData(Math.round(x * r), Math.round(y * r), 1, 1).data].slice(0, 3)));
     });`,
    png,
    points,
  );
}

// WCAG contrast ratio of two [r, g, b] colours.
export function contrast(a, b) {
  const luminance = (rgb) => {
    const [r, g, bl] = rgb.map((v) => v / 255).map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}
