import { createContext, useContext } from "react";
import type { BoardHandlers } from "./boardControls";

/** What the keys do on a column's grip and a card's handle. */
export type BoardKeys = Pick<BoardHandlers, "onGripKeyDown" | "onYarnHandleKey" | "onYarnHandleBlur">;

// The keyboard carry reaches every column and card at once; what the pointer
// and the buttons do comes down as each column's and card's properties.
export const BoardKeysContext = createContext<BoardKeys | null>(null);

export function useBoardKeys(): BoardKeys {
  const keys = useContext(BoardKeysContext);
  if (keys === null) throw new Error("A board column or card drawn outside the board");
  return keys;
}
