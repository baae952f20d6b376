// Records of the pattern and annotation commands as they cross the command
// boundary. Keys stay in the core's snake_case.

export interface PatternMeta {
  version: number;
  id: string;
  title: string;
  filename: string;
  /** "pdf" or "image"; the core does not check it. */
  file_type: string;
  /** Pages counted at import; null for images and uncounted PDFs. */
  page_count: number | null;
  created_at: string;
}

export type BarAxis = "horizontal" | "vertical";

export interface NavigationBar {
  id: string;
  /** Anything but "horizontal" is drawn as vertical. */
  axis: string;
  /** Centre line as a fraction of the page height (horizontal) or width (vertical). */
  position: number;
  color: string;
  opacity: number;
  /** In 1/600 of the displayed page width; the core reads a missing one as 6. */
  thickness?: number;
}

export interface AnnotationPage {
  version: number;
  pattern_id: string;
  page: number;
  navigation_bars: NavigationBar[];
  /** The page's shapes as JSON text (see markup.ts); the core never reads it. */
  markup_layer: string;
  updated_at: string;
}

export interface LineShape {
  type: "line";
  id: string;
  /** x0, y0, x1, y1, …: fractions of the displayed page when `normalized`. */
  points: number[];
  normalized: boolean;
  color: string;
  strokeWidth: number;
  opacity: number;
}

export interface TextShape {
  type: "text";
  id: string;
  x: number;
  y: number;
  normalized: boolean;
  text: string;
  color: string;
  fontSize: number;
  opacity: number;
}

export type Shape = LineShape | TextShape;

export type AnnotationTool = "navigate" | "draw" | "text" | "erase";
