// Whether what the screens draw stays where a person can reach it.

// Every laid-out control that leaves the window: off a side or off its top or
// bottom, without a scrolling area (across or down) that would bring it into
// view. The page itself must never be wider than the window.
export function controlsOutside(app) {
  return app.driver.executeScript(`
    const w = innerWidth, h = innerHeight;
    const scrollsIntoView = (el, axis) => {
      for (let p = el.parentElement; p; p = p.parentElement) {
        const style = getComputedStyle(p);
        const overflow = axis === "x" ? style.overflowX : style.overflowY;
        const more = axis === "x" ? p.scrollWidth > p.clientWidth : p.scrollHeight > p.clientHeight;
        if ((overflow === "auto" || overflow === "scroll") && more) {
          const box = p.getBoundingClientRect();
          return axis === "x" ? box.left >= -0.5 && box.right <= w + 0.5 : box.top >= -0.5 && box.bottom <= h + 0.5;
        }
      }
      return false;
    };
    const out = [];
    for (const el of document.querySelectorAll("button, input, select, textarea, a[href]")) {
      if (el.getClientRects().length === 0) continue;
      const r = el.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;
      const sideways = (r.left < -0.5 || r.right > w + 0.5) && !scrollsIntoView(el, "x");
      const vertically = (r.top < -0.5 || r.bottom > h + 0.5) && !scrollsIntoView(el, "y");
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
