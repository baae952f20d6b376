import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

// Joins class names and lets the later of two conflicting utilities win, so a
// caller's className overrides the component's own classes.
export function cn(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}
