// The git views that the workspace mounts: the git tab, the diff tab and the changes panel.
import './git.css';

export { GitTab, type GitTabProps, type MountedRoot } from './GitTab';
export { DiffTab, type DiffTabProps } from './DiffTab';
export { ChangesPanel, type ChangesPanelProps } from './changes/ChangesPanel';
export type { DiffTarget } from './model';
export * from './api';
