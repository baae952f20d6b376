// How a screen looks in the real program: the controls that leave the
// window, whether one element is in sight, and screenshots of it at the
// sizes and in the themes a change is looked at in.
import { setWindow, settledScreenshot } from "./wait.js";

export const LOOK_SIZES = [
  [400, 600],
  [800, 600],
  [1200, 800],
];

export const LOOK_THEMES = ["latte", "night"];

export const setTheme = (app, theme) =>
  app.driver.executeScript("document.documentElement.dataset.theme = arguments[0]", theme);

// Every laid-out control that leaves the window: off its sides or off its top
// or bottom without a scrolling area (in that direction, itself inside the
// window) that would bring it into view.
export function controlsOutside(app) {
  return app.driver.executeScript(`
    const w = innerWidth, h = innerHeight;
    const scrollsIntoView = (el, across) => {
      for (let p = el.parentElement; p; p = p.parentElement) {
        const o = across ? getComputedStyle(p).overflowX : getComputedStyle(p).overflowY;
        const scrolls = across ? p.scrollWidth > p.clientWidth : p.scrollHeight > p.clientHeight;
        if ((o === "auto" || o === "scroll") && scrolls) {
          const box = p.getBoundingClientRect();
          return across ? box.left >= -0.5 && box.right <= w + 0.5 : box.top >= 0 && box.bottom <= h + 0.5;
        }
      }
      return false;
    };
    const out = [];
    for (const el of document.querySelectorAll("button, input, select, textarea, a[href]")) {
      if (el.getClientRects().length === 0) continue;
      const r = el.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;
      const sideways = (r.left < -0.5 || r.right > w + 0.5) && !scrollsIntoView(el, true);
      const vertically = (r.top < -0.5 || r.bottom > h + 0.5) && !scrollsIntoView(el, false);
      if (sideways || vertically) {
        const name = el.getAttribute("aria-label") || el.textContent.trim() || el.outerHTML.slice(0, 60);
        out.push(name + " at " + [r.left, r.top, r.right, r.bottom].map(Math.round).join(","));
      }
    }
    if (document.documentElement.scrollWidth > w) out.push("the page is " + document.documentElement.scrollWidth + " px wide");
    return out;`);
}

// Whether an element lies wholly inside the window and inside every area
// that clips it: seen, not merely laid out.
export function inSight(app, element) {
  return app.driver.executeScript(
    `const r = arguments[0].getBoundingClientRect();
     if (r.top < -0.5 || r.left < -0.5 || r.bottom > innerHeight + 0.5 || r.right > innerWidth + 0.5) return false;
     for (let p = arguments[0].parentElement; p; p = p.parentElement) {
       const s = getComputedStyle(p);
       if (s.overflowX === "visible" && s.overflowY === "visible") continue;
       const b = p.getBoundingClientRect();
       if (r.top < b.top - 0.5 || r.bottom > b.bottom + 0.5 || r.left < b.left - 0.5 || r.right > b.right + 0.5) return false;
     }
     return true;`,
    element,
  );
}

// Screenshots of what is on screen at each size in a light and a dark theme,
// as out/<name>-<width>x<height>-<theme>.png, each checked for controls
// outside the window; gives those found, by size. The window and theme are
// left at the first size and the light theme.
export async function looks(app, name) {
  const outside = [];
  for (const [width, height] of LOOK_SIZES) {
    await setWindow(app, width, height);
    const found = await controlsOutside(app);
    if (found.length > 0) outside.push(`${width}x${height}: ${found.join("; ")}`);
    for (const theme of LOOK_THEMES) {
      await setTheme(app, theme);
      await settledScreenshot(app, `${name}-${width}x${height}-${theme}`, { beforeMs: 200 });
    }
  }
  await setTheme(app, LOOK_THEMES[0]);
  await setWindow(app, ...LOOK_SIZES[0]);
  return outside;
}
