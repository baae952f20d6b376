import { useCallback, useDeferredValue, useEffect, useMemo, useState } from "react";
import { Plus, X } from "lucide-react";
import { Button, ConfirmDialog, MultiSelect, SelectField } from "@/components";
import { projectsApi } from "@/features/projects/api";
import { useProjectsStore } from "@/features/projects/projectsStore";
import { useAppStore } from "@/features/workspace/appStore";
import { stashApi } from "./api";
import { AmountFilter } from "./AmountFilter";
import { errorText, reloadYarns } from "./loadStash";
import { useStashStore } from "./stashStore";
import { lengthUnitLabel, weightLabel, weightUnitLabel, YARN_WEIGHTS } from "./units";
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
  DELETE_YARN_MESSAGE,
} from "./yarnList";
import { YarnRow } from "./YarnRow";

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


// The yarn list. Its filters and sort live only as long as the list is shown.
export function StashList() {
  const yarns = useStashStore((s) => s.yarns);
  const containers = useStashStore((s) => s.containers);
  const projects = useProjectsStore((s) => s.projects);
  const weightUnit = useAppStore((s) => s.stashWeightUnit);
  const lengthUnit = useAppStore((s) => s.stashLengthUnit);

  const [sort, setSort] = useState<SortKey>("updated");
  const [filters, setFilters] = useState<YarnFilters>(NO_FILTERS);
  const [dialog, setDialog] = useState<YarnDialogSource | null>(null);
  const [confirmDelete, setConfirmDelete] = useState<string | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const setFilter = <K extends keyof YarnFilters>(key: K, value: YarnFilters[K]) =>
    setFilters((f) => ({ ...f, [key]: value }));

  useEffect(() => {
    if (useProjectsStore.getState().projects.length > 0) return;
    projectsApi.list().then(useProjectsStore.getState().setProjects, () => {
      // Without projects the list shows no project links or filter.
    });
  }, []);

  // The field answers every key at once; a long list follows a moment later.
  const deferredFilters = useDeferredValue(filters);
  const shown = useMemo(
    () => sortYarns(filterYarns(yarns, deferredFilters, weightUnit, lengthUnit), sort),
    [yarns, deferredFilters, weightUnit, lengthUnit, sort],
  );
  const brands = useMemo(() => distinctValues(yarns, "brand"), [yarns]);
  const fibers = useMemo(() => distinctValues(yarns, "fiber"), [yarns]);
  const containerNames = useMemo(() => new Map(containers.map((c) => [c.id, c.name])), [containers]);
  const projectTitles = useMemo(() => new Map(projects.map((p) => [p.id, p.title])), [projects]);

  const openProject = useCallback((projectId: string) => {
    useProjectsStore.getState().setActiveProject(projectId);
    useAppStore.getState().setTopSection("projects");
  }, []);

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

  const askDelete = useCallback((yarnId: string) => setConfirmDelete(yarnId), []);

  const remove = async () => {
    const yarnId = confirmDelete!;
    setConfirmDelete(null);
    setActionError(null);
    try {
      await stashApi.deleteStashYarn(yarnId);
      await reloadYarns();
    } catch (e) {
      setActionError(errorText(e));
    }
  };

  const filtering = anyFilterActive(filters);
  const clear = () => setFilters(NO_FILTERS);

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="flex shrink-0 flex-col gap-2 border-b border-[var(--color-border)] px-4 py-3">
        <div className="flex items-center gap-2">
          <input
            type="search"
            aria-label="Search yarn"
            placeholder="Search brand, name, colorway…"
            value={filters.search}
            onChange={(e) => setFilter("search", e.target.value)}
            className="h-9 min-w-0 flex-1 rounded-md border border-[var(--color-border)] bg-[var(--color-surface)] px-3 text-sm text-[var(--color-text)] placeholder:text-[var(--color-text-muted)]"
          />
          <span className="shrink-0 whitespace-nowrap text-xs text-[var(--color-text-muted)]" aria-live="polite">
            {yarnCount(shown.length)}
          </span>
          <Button size="sm" className="shrink-0" onClick={() => setDialog({})}>
            <Plus /> Add
          </Button>
        </div>
        <div className="flex items-center gap-2 overflow-x-auto pb-1">
          <SelectField
            selectSize="sm"
            value={filters.container}
            onChange={(v) => setFilter("container", v)}
            options={[
              { value: "all", label: "All containers" },
              { value: "unassigned", label: "Unassigned" },
              ...containers.map((c) => ({ value: c.id, label: c.name })),
            ]}
            className="shrink-0"
          />
          <SelectField selectSize="sm" value={sort} onChange={(v) => setSort(v as SortKey)} options={sortOptions} className="shrink-0" />
          <MultiSelect label="Weight" options={YARN_WEIGHTS} value={filters.weights} onChange={(v) => setFilter("weights", v)} formatOption={weightLabel} />
          <MultiSelect label="Brand" options={brands} value={filters.brands} onChange={(v) => setFilter("brands", v)} />
          <MultiSelect label="Fiber" options={fibers} value={filters.fibers} onChange={(v) => setFilter("fibers", v)} />
          <SelectField
            selectSize="sm"
            value={filters.stock}
            onChange={(v) => setFilter("stock", v as StockFilter)}
            options={stockOptions}
            className="shrink-0"
          />
          <AmountFilter
            weightLabel={weightUnitLabel(weightUnit)}
            lengthLabel={lengthUnitLabel(lengthUnit)}
            bounds={filters.amounts}
            onChange={(v) => setFilter("amounts", v)}
          />
          {projects.length > 0 && (
            <SelectField
              selectSize="sm"
              value={filters.project === "" ? NO_PROJECT : filters.project}
              onChange={(v) => setFilter("project", v === NO_PROJECT ? "" : v)}
              options={[{ value: NO_PROJECT, label: "Project" }, ...projects.map((p) => ({ value: p.id, label: p.title }))]}
              className="shrink-0"
            />
          )}
          {filtering && (
            <button
              type="button"
              onClick={clear}
              className="inline-flex h-8 shrink-0 items-center gap-1 rounded-md px-2 text-xs text-[var(--color-text-muted)] hover:text-[var(--color-text)]"
            >
              <X size={12} /> Clear
            </button>
          )}
        </div>
        {actionError !== null && (
          <p role="alert" className="text-sm text-[var(--color-danger)]">
            {actionError}
          </p>
        )}
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto">
        {shown.length === 0 ? (
          <div className="flex flex-col items-center gap-3 py-16 text-center text-sm text-[var(--color-text-muted)]">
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
          <ul aria-label="Yarns">
            {shown.map((yarn) => (
              <YarnRow
                key={yarn.id}
                yarn={yarn}
                containerNames={containerNames}
                projectTitles={projectTitles}
                weightUnit={weightUnit}
                lengthUnit={lengthUnit}
                onOpenProject={openProject}
                onEdit={edit}
                onDuplicate={duplicate}
                onDelete={askDelete}
              />
            ))}
          </ul>
        )}
      </div>
      <YarnDialog
        open={dialog !== null}
        initial={dialog?.initial ?? null}
        prefill={dialog?.prefill ?? null}
        defaultContainerId={null}
        onClose={() => setDialog(null)}
      />
      <ConfirmDialog
        open={confirmDelete !== null}
        message={DELETE_YARN_MESSAGE}
        onConfirm={remove}
        onCancel={() => setConfirmDelete(null)}
      />
    </div>
  );
}
