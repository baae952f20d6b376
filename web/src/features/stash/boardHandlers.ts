import { createContext, useContext } from "react";
import type { BoardHandlers } from "./boardControls";

// The board hands its handlers to every column and card at once, rather than
// through each column's properties to each of its cards.
export const BoardHandlersContext = createContext<BoardHandlers | null>(null);

export function useBoardHandlers(): BoardHandlers {
  const handlers = useContext(BoardHandlersContext);
  if (handlers === null) throw new Error("A board column or card drawn outside the board");
  return handlers;
}
