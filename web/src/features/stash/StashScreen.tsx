// Placeholder: the stash screens come with their own screen.
export function StashScreen() {
  return (
    <div className="flex flex-1 items-center justify-center p-6 text-muted-foreground">
      <h1 className="text-lg font-medium">Stash</h1>
    </div>
  );
}
