import { useEffect, useMemo, useRef, useState } from "react";
import { useStore } from "zustand";
import { useFocusAfterRedraw } from "@/lib/useFocusAfterRedraw";
import { columnElement } from "./board";
import { createBoardControls, type BoardHandlers } from "./boardControls";
import { useYarnDeletion } from "./useYarnDeletion";

// The board's controls for one showing of the board, tied to its elements.
export function useBoardControls() {
  const scrollRef = useRef<HTMLDivElement>(null);
  const newContainerRef = useRef<HTMLButtonElement>(null);
  // Its answer only notes what to focus; the one of the first drawing serves.
  const refocus = useFocusAfterRedraw();
  const [controls] = useState(() =>
    createBoardControls({ scrollArea: () => scrollRef.current, newContainerButton: () => newContainerRef.current, refocus }),
  );

  // The column a carried card is over comes into sight.
  const carry = useStore(controls.board, (s) => s.carry);
  useEffect(() => {
    if (carry === null) return;
    columnElement(scrollRef.current, carry.overColumnId)?.scrollIntoView({ block: "nearest", inline: "nearest" });
  }, [carry]);

  const { askDelete, deleteDialog } = useYarnDeletion({ onFailure: controls.setError, focusAfter: controls.focusAfterYarn });
  const handlers = useMemo<BoardHandlers>(() => ({ ...controls.handlers, onDeleteYarn: askDelete }), [controls, askDelete]);

  return { controls, handlers, deleteDialog, scrollRef, newContainerRef };
}
