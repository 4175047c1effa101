// Placeholder of the governance model reader until the governance subsystem lands.
export interface GovernanceModelState {
  model: unknown;
  loading: boolean;
  error: string | null;
  reload: () => void;
}

const NONE: GovernanceModelState = { model: null, loading: false, error: null, reload: () => undefined };

export function useGovernanceModel(root: string | null): GovernanceModelState {
  void root;
  return NONE;
}
