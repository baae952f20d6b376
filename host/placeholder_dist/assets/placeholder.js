// Stand-in page embedded when the web interface has not been built: a title
// bar on the real window operations and the answer of one real command.
const { invoke } = window.__TALLYFOLD__;
const root = document.getElementById("root");
root.innerHTML = `
  <div class="bar">
    <div class="drag" data-drag-region>Tallyfold</div>
    <button title="Minimize" data-op="window:minimize">&#8211;</button>
    <button title="Maximize" data-op="window:toggle_maximize">&#9633;</button>
    <button class="close" title="Close" data-op="window:close">&#10005;</button>
  </div>
  <main>
    <h1>Tallyfold</h1>
    <p>The interface has not been built; this page stands in for it.</p>
    <p>Workspace: <span id="workspace">…</span></p>
  </main>`;
for (const b of root.querySelectorAll("button[data-op]")) b.onclick = () => invoke(b.dataset.op, "{}");
invoke("get_workspace_path", "{}").then(
  (path) => { document.getElementById("workspace").textContent = path ?? "none chosen"; },
  (err) => { document.getElementById("workspace").textContent = String(err); },
);
