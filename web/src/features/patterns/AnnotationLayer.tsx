import {
  useEffect,
  useRef,
  useState,
  type FocusEvent,
  type KeyboardEvent,
  type MouseEvent,
  type PointerEvent,
} from "react";
import type Konva from "konva";
import { Layer, Line, Stage, Text } from "react-konva";
import { useAnnotationStore } from "./annotationStore";
import {
  isLine,
  linePixels,
  makeText,
  strokeToLine,
  textBoxPlace,
  textFontSize,
  textPixels,
  textWrapWidth,
  type PenSettings,
} from "./markup";
import type { Shape, TextShape } from "./types";

export interface AnnotationLayerProps {
  width: number;
  height: number;
}

// Texts are drawn in the same font, line height and inset as the box they
// were typed in, so a committed text stays where it was written.
const FONT_FAMILY = "sans-serif";
const LINE_HEIGHT = 1.2;
const TEXT_INSET_PX = 3;
// A click right after a commit would otherwise open a new editor at once.
const COMMIT_GUARD_MS = 300;
// Thin strokes are hard to hit with the eraser.
const MIN_HIT_WIDTH = 12;

interface Editor {
  x: number;
  y: number;
  text: string;
}

function penOf(): PenSettings {
  const s = useAnnotationStore.getState();
  return { color: s.strokeColor, strokeWidth: s.strokeWidth, fontSize: s.fontSize, opacity: s.toolOpacity };
}

function addShape(shape: Shape) {
  const store = useAnnotationStore.getState();
  store.setShapes([...store.shapes, shape]);
  store.scheduleSave();
}

/**
 * The page's strokes and texts on a Konva stage. It takes pointer input only
 * with a drawing tool chosen and the page's record loaded; otherwise every
 * press goes through to the page, which scrolls and zooms as usual.
 */
export function AnnotationLayer({ width, height }: AnnotationLayerProps) {
  const tool = useAnnotationStore((s) => s.tool);
  const shapes = useAnnotationStore((s) => s.shapes);
  const loaded = useAnnotationStore((s) => s.annotation !== null);
  const strokeColor = useAnnotationStore((s) => s.strokeColor);
  const fontSize = useAnnotationStore((s) => s.fontSize);
  const stageRef = useRef<Konva.Stage>(null);
  const liveRef = useRef<Konva.Line>(null);
  const surfaceRef = useRef<HTMLDivElement>(null);
  const stroke = useRef<{ pointerId: number; points: number[] } | null>(null);
  const touches = useRef(new Set<number>());
  const lastCommit = useRef(0);
  const [editor, setEditor] = useState<Editor | null>(null);
  const editorRef = useRef<Editor | null>(null);
  editorRef.current = editor;

  const takesInput = tool !== "navigate" && loaded;

  const pointAt = (clientX: number, clientY: number) => {
    const rect = surfaceRef.current!.getBoundingClientRect();
    return {
      x: ((clientX - rect.left) * width) / (rect.width || 1),
      y: ((clientY - rect.top) * height) / (rect.height || 1),
    };
  };

  const showLive = (points: number[] | null) => {
    const live = liveRef.current;
    if (!live) return;
    live.points(points ?? []);
    live.visible(points !== null);
    if (points) {
      const pen = penOf();
      live.setAttrs({ stroke: pen.color, strokeWidth: pen.strokeWidth, opacity: pen.opacity });
    }
    live.getLayer()?.batchDraw();
  };

  const cancelStroke = () => {
    stroke.current = null;
    showLive(null);
  };

  // Closed at once, not at the next draw: the focus that leaves the box as
  // it closes must not commit it a second time.
  const closeEditor = () => {
    const open = editorRef.current;
    editorRef.current = null;
    setEditor(null);
    return open;
  };

  const commitEditor = () => {
    const open = closeEditor();
    if (!open) return;
    lastCommit.current = Date.now();
    const text = makeText(open.text, open.x, open.y, width, height, penOf());
    if (text) addShape(text);
  };

  // "Done" and Escape take away what has the focus: the keyboard goes on
  // from the page the text was written on.
  const backToPage = () => surfaceRef.current?.closest<HTMLElement>("[data-pattern-view]")?.focus({ preventScroll: true });

  // A new page's record (or none while it loads) ends what was begun on the
  // last one; a text being typed when the tool changes is kept.
  const annotation = useAnnotationStore((s) => s.annotation);
  useEffect(() => {
    cancelStroke();
    setEditor(null);
  }, [annotation?.pattern_id, annotation?.page, loaded]);
  useEffect(() => {
    if (tool !== "text") commitEditor();
    if (tool !== "draw") cancelStroke();
    // Only the tool's change matters here.
  }, [tool]);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.pointerType === "touch") {
      touches.current.add(event.pointerId);
      // A second finger is a gesture, not a stroke.
      if (touches.current.size > 1) {
        cancelStroke();
        return;
      }
    }
    if (tool !== "draw" || event.button > 0) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    const p = pointAt(event.clientX, event.clientY);
    stroke.current = { pointerId: event.pointerId, points: [p.x, p.y] };
    showLive(stroke.current.points);
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const s = stroke.current;
    if (!s || s.pointerId !== event.pointerId) return;
    const p = pointAt(event.clientX, event.clientY);
    s.points.push(p.x, p.y);
    showLive(s.points);
  };

  const onPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    touches.current.delete(event.pointerId);
    const s = stroke.current;
    if (!s || s.pointerId !== event.pointerId) return;
    cancelStroke();
    const line = strokeToLine(s.points, width, height, penOf());
    if (line) addShape(line);
  };

  const onPointerCancel = (event: PointerEvent<HTMLDivElement>) => {
    touches.current.delete(event.pointerId);
    if (stroke.current?.pointerId === event.pointerId) cancelStroke();
  };

  const shapeAt = (clientX: number, clientY: number): Shape | null => {
    const hit = stageRef.current?.getIntersection(pointAt(clientX, clientY));
    const id = hit?.id();
    return id ? (useAnnotationStore.getState().shapes.find((shape) => shape.id === id) ?? null) : null;
  };

  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    if (tool === "erase") {
      const shape = shapeAt(event.clientX, event.clientY);
      if (!shape) return;
      const store = useAnnotationStore.getState();
      store.setShapes(store.shapes.filter((s) => s !== shape));
      store.scheduleSave();
      return;
    }
    if (tool !== "text") return;
    const shape = shapeAt(event.clientX, event.clientY);
    if (shape && !isLine(shape)) {
      // Taken out to be edited; it comes back as a new text on commit, and
      // its removal reaches the file only with the next save.
      const store = useAnnotationStore.getState();
      store.setShapes(store.shapes.filter((s) => s !== shape));
      const at = textPixels(shape, width, height);
      setEditor({ x: at.x, y: at.y, text: String(shape.text ?? "") });
      return;
    }
    if (shape) return;
    if (editorRef.current) {
      commitEditor();
      return;
    }
    if (Date.now() - lastCommit.current < COMMIT_GUARD_MS) return;
    const p = pointAt(event.clientX, event.clientY);
    // Near the right edge the box opens further left: a text is never wider
    // than the page.
    setEditor({ x: textBoxPlace(p.x, width, fontSize).x, y: p.y, text: "" });
  };

  // Leaving the box for anything else on screen (the next page, another
  // pattern, a tool) keeps what was typed, as a click on the page does; Tab
  // from the box to its "Done" does not leave it. Switching to another
  // window does not end the editing.
  const onEditorBlur = (event: FocusEvent<HTMLDivElement>) => {
    if (event.currentTarget.contains(event.relatedTarget as Node | null)) return;
    if (document.hasFocus()) commitEditor();
  };

  const onDone = () => {
    commitEditor();
    backToPage();
  };

  // On the box or on its "Done".
  const onEditorKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      closeEditor();
      backToPage();
    }
  };

  const cursor = tool === "draw" || tool === "erase" ? "crosshair" : "text";
  const listening = tool === "erase" || tool === "text";

  return (
    <>
      <div
        ref={surfaceRef}
        data-annotation-layer
        className="absolute inset-0"
        style={{ pointerEvents: takesInput ? "auto" : "none", touchAction: takesInput ? "none" : "auto", cursor }}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerCancel}
        onClick={onClick}
      >
        <Stage ref={stageRef} width={width} height={height}>
          <Layer listening={listening}>
            {shapes.map((shape) =>
              isLine(shape) ? (
                <Line
                  key={shape.id}
                  id={shape.id}
                  points={linePixels(shape, width, height)}
                  stroke={shape.color}
                  strokeWidth={shape.strokeWidth}
                  hitStrokeWidth={Math.max(MIN_HIT_WIDTH, Number(shape.strokeWidth) || 0)}
                  opacity={shape.opacity}
                  tension={0.5}
                  lineCap="round"
                  lineJoin="round"
                />
              ) : (
                <Text
                  key={shape.id}
                  id={shape.id}
                  {...textPixels(shape as TextShape, width, height)}
                  width={textWrapWidth(textPixels(shape as TextShape, width, height).x, width, textFontSize(shape as TextShape))}
                  wrap="word"
                  text={String((shape as TextShape).text ?? "")}
                  fontSize={textFontSize(shape as TextShape)}
                  fontFamily={FONT_FAMILY}
                  lineHeight={LINE_HEIGHT}
                  padding={TEXT_INSET_PX}
                  fill={shape.color}
                  opacity={shape.opacity}
                />
              ),
            )}
            <Line ref={liveRef} visible={false} tension={0.5} lineCap="round" lineJoin="round" listening={false} />
          </Layer>
        </Stage>
      </div>
      {editor && (
        <div
          className="pointer-events-auto absolute z-10"
          style={{ left: editor.x, top: editor.y }}
          onBlur={onEditorBlur}
          onKeyDown={onEditorKey}
        >
          <textarea
            autoFocus
            rows={2}
            aria-label="Annotation text"
            value={editor.text}
            onChange={(e) => setEditor({ ...editor, text: e.target.value })}
            className="block min-w-[80px] resize rounded outline-none"
            style={{
              width: `min(${Math.max(80, 10 * Math.max(12, fontSize))}px, ${textBoxPlace(editor.x, width, fontSize).maxWidth}px)`,
              maxWidth: textBoxPlace(editor.x, width, fontSize).maxWidth,
              boxSizing: "border-box",
              fontSize: Math.max(12, fontSize),
              fontFamily: FONT_FAMILY,
              lineHeight: LINE_HEIGHT,
              padding: TEXT_INSET_PX - 1,
              color: strokeColor,
              backgroundColor: "rgba(255, 255, 255, 0.85)",
              border: `1px solid ${strokeColor}`,
            }}
          />
          {/* Drawn above the box but after it in the document, so that Tab
              from the box reaches it. */}
          <button
            type="button"
            className="absolute left-0 rounded px-2 text-[12px] leading-6 text-white"
            style={{ top: -28, backgroundColor: strokeColor }}
            onMouseDown={(e) => e.preventDefault()}
            onClick={onDone}
          >
            Done
          </button>
        </div>
      )}
    </>
  );
}
