/// <reference types="vitest" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath, URL } from "node:url";

// A chunk loaded on demand is named after the feature it was split for
// ("notes-NotesPanel-….js"), so the build's list of chunks reads as the
// features: the feature of the module it opens with, or else the one feature
// all its own modules belong to.
const featureOf = (id: string) => id.match(/\/src\/features\/([^/]+)\//)?.[1];

function chunkFileName(chunk: { facadeModuleId: string | null; moduleIds: readonly string[] }): string {
  const ours = chunk.moduleIds.filter((id) => id.includes("/src/"));
  const features = new Set(ours.map(featureOf));
  const feature =
    (chunk.facadeModuleId && featureOf(chunk.facadeModuleId)) ?? (features.size === 1 ? [...features][0] : undefined);
  return feature ? `assets/${feature}-[name]-[hash].js` : "assets/[name]-[hash].js";
}

// The host serves the built files at the root of its own scheme, so every
// asset is referenced from "/".
export default defineConfig({
  base: "/",
  plugins: [react()],
  resolve: {
    alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    rollupOptions: { output: { chunkFileNames: chunkFileName } },
    // The notes chunk holds CodeMirror with its Markdown support; it is
    // fetched only when notes are opened, or while the program is idle.
    chunkSizeWarningLimit: 600,
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    // Hooks after a test run in the reverse order of the files: the shared
    // setup, listed last, unmounts what a test drew before the features'
    // own setup files reset their stores.
    setupFiles: ["src/features/projects/testSetup.ts", "src/features/stash/testSetup.ts", "src/test/setup.ts"],
  },
});
