import { Badge } from "@/components";
import { STATUS_LABELS, type ProjectStatus } from "./projectRecord";

const statusColours: Record<ProjectStatus, string> = {
  active: "border-success/30 bg-success/20 text-success",
  hibernating: "border-warning/30 bg-warning/20 text-warning",
  complete: "border-border bg-muted text-muted-foreground",
};

export function StatusBadge({ status }: { status: string }) {
  const known = status in STATUS_LABELS ? (status as ProjectStatus) : null;
  return (
    <Badge variant="outline" className={known ? statusColours[known] : undefined}>
      {known ? STATUS_LABELS[known] : status}
    </Badge>
  );
}
