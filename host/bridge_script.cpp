/*
 * Builds the page script by joining two constant halves around the token. In the page, the script
 * publishes a frozen object whose invoke posts a command, its JSON arguments and the token to the
 * host, then turns the returned envelope into a resolved or rejected promise. The drag listeners
 * and alert use that same invoke with failures silenced, so they reach the host as ordinary
 * commands, while confirm answers in the page without a call.
 */
#include "bridge.hpp"

namespace tf::host {

// Runs before any script of the page. It keeps its own reference to the
// message handler and the token in a closure, so code loaded later can
// neither read the token nor intercept calls.
std::string Bridge::page_script(std::string_view token) {
    // Two guards leave the page as it is: one when the object already exists, so a second run adds
    // no second set of listeners, and one when the message handler is not registered. This half
    // ends inside an open string literal, which the token fills.
    static constexpr std::string_view head = R"JS((() => {
  if (window.__TALLYFOLD__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tallyfold;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const token = ")JS";
    // Opens with the quote that closes the token's literal. Press counts 1, 2, 3 and 4 arm,
    // toggle, do nothing and toggle. The first motion disarms, so one press sends at most one
    // start_dragging, and none if the button is no longer held.
    static constexpr std::string_view tail = R"JS(";

  // Answers come back as JSON text: {"ok": value} or {"err": "text"}. A
  // failure rejects with the plain text, not an Error around it.
  function invoke(cmd, argsJson) {
    if (typeof cmd !== "string") return Promise.reject("command name must be a string");
    if (argsJson === undefined) argsJson = "{}";
    if (typeof argsJson !== "string") return Promise.reject("command arguments must be JSON text");
    return post({ cmd, args: argsJson, token }).then((text) => {
      const envelope = JSON.parse(text);
      if (Object.prototype.hasOwnProperty.call(envelope, "err")) throw envelope.err;
      return envelope.ok;
    });
  }
  Object.defineProperty(window, "__TALLYFOLD__", {
    value: Object.freeze({ invoke, platform: "desktop" }),
    writable: false,
    configurable: false,
  });

  const quiet = (p) => p.catch(() => {});

  // Drag regions: elements marked data-drag-region (the title bar) move the
  // window when pressed and dragged, and maximise or restore it on a double
  // click. The move starts on the first motion, so that a plain click or a
  // double click is never swallowed by the window manager's move.
  let armed = false;
  const inDragRegion = (target) => {
    if (!(target instanceof Element)) return false;
    const region = target.closest("[data-drag-region]");
    if (!region) return false;
    const control = target.closest("button, a, input, textarea, select, [contenteditable]");
    return !control || !region.contains(control);
  };
  document.addEventListener("mousedown", (e) => {
    armed = false;
    if (e.button !== 0 || !inDragRegion(e.target)) return;
    // Every second press of a run of clicks toggles, so two double clicks in
    // quick succession maximise and restore.
    if (e.detail >= 2 && e.detail % 2 === 0) quiet(invoke("window:internal_toggle_maximize", "{}"));
    else if (e.detail === 1) armed = true;
  }, true);
  document.addEventListener("mousemove", (e) => {
    if (!armed) return;
    armed = false;
    if (e.buttons & 1) quiet(invoke("window:start_dragging", "{}"));
  }, true);
  document.addEventListener("mouseup", () => { armed = false; }, true);

  // alert shows the native message box and returns at once.
  window.alert = (message) => {
    quiet(invoke("dialog:message", JSON.stringify({ message: message === undefined ? "" : String(message) })));
  };
  // The native confirmation box is not granted to the interface, which asks
  // with its own dialog. A confirm() that slipped through must not count as
  // a yes, so it answers "no" at once.
  window.confirm = () => false;
})();
)JS";
    std::string s;
    s.reserve(head.size() + token.size() + tail.size());
    // The token is inserted without escaping, so it must hold no double quote, backslash or line
    // break.
    s.append(head).append(token).append(tail);
    return s;
}

}  // namespace tf::host
