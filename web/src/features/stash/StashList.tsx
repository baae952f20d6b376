import { memo, useCallback, useMemo, useRef, useState } from "react";
import { observeElementRect, useVirtualizer } from "@tanstack/react-virtual";
import { Plus, X } from "lucide-react";
import { Button, MultiSelect, SelectField } from "@/components";
import { useKnownProjects } from "@/features/projects";
import { neighbourOf } from "@/lib/neighbour";
import { stashApi } from "./api";
import { AmountFilter } from "./AmountFilter";
import { yarnElement } from "./board";
import { errorText } from "./loadStash";
import { useYarnDeletion } from "./useYarnDeletion";
import { useStashStore } from "./stashStore";
import { lengthUnitLabel, weightLabel, weightUnitLabel, YARN_WEIGHTS, type StashUnits } from "./units";
import { YarnDialog, type YarnDialogSource } from "./YarnDialog";
import { duplicateOf } from "./yarnForm";
import {
  NO_FILTERS,
  anyFilterActive,
  distinctValues,
  filterYarns,
  sortYarns,
  yarnCount,
  type SortKey,
  type StockFilter,
  type YarnFilters,
} from "./yarnList";
import { YARN_ROW_HEIGHT, YarnRow } from "./YarnRow";

const sortOptions = [
  { value: "updated", label: "Recent" },
  { value: "name", label: "Name A–Z" },
  { value: "brand", label: "Brand A–Z" },
  { value: "weight", label: "Weight" },
];

const stockOptions = [
  { value: "all", label: "All stock" },
  { value: "in-stock", label: "In stock" },
  { value: "used-up", label: "Used up" },
];

// The select kit takes no empty value; "no project" travels under this one.
const NO_PROJECT = "__none__";


export interface StashListProps {
  units: StashUnits;
  onOpenProject: (projectId: string) => void;
}

// The yarn list. Its filters and sort live only as long as the list is shown.
export function StashList({ units, onOpenProject }: StashListProps) {
  const yarns = useStashStore((s) => s.yarns);
  const containers = useStashStore((s) => s.containers);
  // Without projects the list shows no project links or filter.
  const projects = useKnownProjects(true);
  const { weightUnit, lengthUnit } = units;

  const [sort, setSort] = useState<SortKey>("updated");
  // The search text lives apart from the other filters, so that typing does
  // not redraw the row of filter controls.
  const [search, setSearch] = useState("");
  const [filters, setFilters] = useState<YarnFilters>(NO_FILTERS);
  const allFilters = useMemo(() => ({ ...filters, search }), [filters, search]);
  const [dialog, setDialog] = useState<YarnDialogSource | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);

  // Sorted once per list or sort key, not per key typed: the filter keeps the
  // order it is given, and the sort is stable, so the result is the same.
  const sorted = useMemo(() => sortYarns(yarns, sort), [yarns, sort]);
  const containerIds = useMemo(() => new Set(containers.map((c) => c.id)), [containers]);
  const shown = useMemo(
    () => filterYarns(sorted, allFilters, weightUnit, lengthUnit, containerIds),
    [sorted, allFilters, weightUnit, lengthUnit, containerIds],
  );
  const brands = useMemo(() => distinctValues(yarns, "brand"), [yarns]);
  const fibers = useMemo(() => distinctValues(yarns, "fiber"), [yarns]);
  const containerNames = useMemo(() => new Map(containers.map((c) => [c.id, c.name])), [containers]);
  const projectTitles = useMemo(() => new Map(projects.map((p) => [p.id, p.title])), [projects]);

  const edit = useCallback(async (yarnId: string) => {
    setActionError(null);
    try {
      setDialog({ initial: await stashApi.getStashYarn(yarnId) });
    } catch (e) {
      setActionError(errorText(e));
    }
  }, []);

  const duplicate = useCallback(async (yarnId: string) => {
    setActionError(null);
    try {
      setDialog({ prefill: duplicateOf(await stashApi.getStashYarn(yarnId)) });
    } catch (e) {
      setActionError(errorText(e));
    }
  }, []);

  // After a delete the keyboard goes on from the next row (the one before at
  // the end), else from the list itself.
  const shownRef = useRef(shown);
  shownRef.current = shown;
  const focusAfter = useCallback((yarnId: string) => {
    const next = neighbourOf(shownRef.current.map((y) => y.id), yarnId);
    const row = next === null ? null : yarnElement(scrollRef.current, next);
    return row?.querySelector<HTMLElement>("button[aria-label='Delete yarn']") ?? scrollRef.current;
  }, []);
  const { askDelete, deleteDialog } = useYarnDeletion({
    onFailure: setActionError,
    onStart: () => setActionError(null),
    focusAfter,
  });

  // Only the rows in view (and a few around them) are in the page: a stash of
  // thousands would otherwise take seconds to lay out. Rows have one fixed
  // height, so none has to be measured while the person types.
  const scrollRef = useRef<HTMLDivElement>(null);
  const rows = useVirtualizer({
    count: shown.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => YARN_ROW_HEIGHT,
    overscan: 3,
    getItemKey: (index) => shown[index].id,
    // Before the first layout the list counts as one window high.
    observeElementRect: (instance, report) =>
      observeElementRect(instance, (rect) => report(rect.height > 0 ? rect : { ...rect, height: window.innerHeight })),
  });

  const filtering = anyFilterActive(allFilters);
  const clear = useCallback(() => {
    setSearch("");
    setFilters(NO_FILTERS);
  }, []);

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="flex shrink-0 flex-col gap-2 border-b border-border px-4 py-3">
        {/* The field is never narrower than its hint (nor is the board's); in
            a narrow window what does not fit beside it goes to the next line. */}
        <div className="flex flex-wrap items-center gap-2">
          <input
            type="search"
            aria-label="Search yarn"
            placeholder="Search brand, name, colorway…"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            className="h-9 min-w-[min(17rem,100%)] flex-1 rounded-md border border-border bg-surface px-3 text-sm text-foreground placeholder:text-muted-foreground"
          />
          <span className="ml-auto shrink-0 whitespace-nowrap text-xs text-muted-foreground" aria-live="polite">
            {yarnCount(shown.length)}
          </span>
          <Button size="sm" className="shrink-0" onClick={() => setDialog({})}>
            <Plus /> Add
          </Button>
        </div>
        <FilterBar
          filters={filters}
          onChange={setFilters}
          onClear={clear}
          sort={sort}
          onSort={setSort}
          brands={brands}
          fibers={fibers}
          containers={containers}
          projects={projects}
          weightUnit={weightUnit}
          lengthUnit={lengthUnit}
          filtering={filtering}
        />
        {actionError !== null && (
          <p role="alert" className="text-sm text-destructive">
            {actionError}
          </p>
        )}
      </div>
      {/* Takes the focus when a delete leaves no row to go on from. */}
      <div ref={scrollRef} role="region" aria-label="Yarn list" tabIndex={-1} className="min-h-0 flex-1 overflow-y-auto">
        {shown.length === 0 ? (
          <div className="flex flex-col items-center gap-3 py-16 text-center text-sm text-muted-foreground">
            {yarns.length === 0 ? (
              <>
                <p>No yarn yet.</p>
                <Button variant="outline" size="sm" onClick={() => setDialog({})}>
                  <Plus /> Add Yarn
                </Button>
              </>
            ) : (
              <>
                <p>No yarn matches your filters.</p>
                <Button variant="link" size="sm" onClick={clear}>
                  Clear filters
                </Button>
              </>
            )}
          </div>
        ) : (
          <ul aria-label="Yarns" className="relative w-full" style={{ height: rows.getTotalSize() }}>
            {rows.getVirtualItems().map((row) => (
              <li
                key={row.key}
                className="absolute left-0 top-0 w-full"
                style={{ transform: `translateY(${row.start}px)` }}
              >
                <YarnRow
                  yarn={shown[row.index]}
                  containerNames={containerNames}
                  projectTitles={projectTitles}
                  weightUnit={weightUnit}
                  lengthUnit={lengthUnit}
                  onOpenProject={onOpenProject}
                  onEdit={edit}
                  onDuplicate={duplicate}
                  onDelete={askDelete}
                />
              </li>
            ))}
          </ul>
        )}
      </div>
      <YarnDialog
        open={dialog !== null}
        initial={dialog?.initial ?? null}
        prefill={dialog?.prefill ?? null}
        defaultContainerId={null}
        units={units}
        onClose={() => setDialog(null)}
      />
      {deleteDialog}
    </div>
  );
}

interface FilterBarProps {
  filters: YarnFilters;
  onChange: (filters: YarnFilters) => void;
  onClear: () => void;
  sort: SortKey;
  onSort: (sort: SortKey) => void;
  brands: string[];
  fibers: string[];
  containers: ReadonlyArray<{ id: string; name: string }>;
  projects: ReadonlyArray<{ id: string; title: string }>;
  weightUnit: string;
  lengthUnit: string;
  filtering: boolean;
}

// The row of filter controls, scrolling sideways when narrow.
const FilterBar = memo(function FilterBar({
  filters,
  onChange,
  onClear,
  sort,
  onSort,
  brands,
  fibers,
  containers,
  projects,
  weightUnit,
  lengthUnit,
  filtering,
}: FilterBarProps) {
  const set = <K extends keyof YarnFilters>(key: K, value: YarnFilters[K]) => onChange({ ...filters, [key]: value });
  return (
    // A scroll bar drawn by the page takes room of its own under the filters.
    // The toolkit's overlay bar would lie over their lower half and take
    // the presses meant for them.
    <div className="flex items-center gap-2 overflow-x-auto overflow-y-hidden pb-1 [&::-webkit-scrollbar-corner]:bg-transparent [&::-webkit-scrollbar-thumb]:rounded-full [&::-webkit-scrollbar-thumb]:bg-border [&::-webkit-scrollbar]:h-1.5 [&::-webkit-scrollbar]:bg-transparent">
      <SelectField
        selectSize="sm"
        label="Container"
        value={filters.container}
        onChange={(v) => set("container", v)}
        options={[
          { value: "all", label: "All containers" },
          { value: "unassigned", label: "Unassigned" },
          ...containers.map((c) => ({ value: c.id, label: c.name })),
        ]}
        className="shrink-0"
      />
      <SelectField
        selectSize="sm"
        label="Sort"
        value={sort}
        onChange={(v) => onSort(v as SortKey)}
        options={sortOptions}
        className="shrink-0"
      />
      <MultiSelect label="Weight" options={YARN_WEIGHTS} value={filters.weights} onChange={(v) => set("weights", v)} formatOption={weightLabel} />
      <MultiSelect label="Brand" options={brands} value={filters.brands} onChange={(v) => set("brands", v)} />
      <MultiSelect label="Fiber" options={fibers} value={filters.fibers} onChange={(v) => set("fibers", v)} />
      <SelectField
        selectSize="sm"
        label="Stock"
        value={filters.stock}
        onChange={(v) => set("stock", v as StockFilter)}
        options={stockOptions}
        className="shrink-0"
      />
      <AmountFilter
        weightLabel={weightUnitLabel(weightUnit)}
        lengthLabel={lengthUnitLabel(lengthUnit)}
        bounds={filters.amounts}
        onChange={(v) => set("amounts", v)}
      />
      {projects.length > 0 && (
        <SelectField
          selectSize="sm"
          label="Project"
          value={filters.project === "" ? NO_PROJECT : filters.project}
          onChange={(v) => set("project", v === NO_PROJECT ? "" : v)}
          options={[{ value: NO_PROJECT, label: "Project" }, ...projects.map((p) => ({ value: p.id, label: p.title }))]}
          className="shrink-0"
        />
      )}
      {filtering && (
        <button
          type="button"
          onClick={onClear}
          className="inline-flex h-8 shrink-0 items-center gap-1 rounded-md px-2 text-xs text-muted-foreground hover:text-foreground"
        >
          <X size={12} /> Clear
        </button>
      )}
    </div>
  );
});
