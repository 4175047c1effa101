// A list whose identity changes only when its content does, for effects keyed on it.
import { useMemo } from 'react';

export function useStableList(list: readonly string[]): readonly string[] {
  const key = JSON.stringify(list);
  return useMemo(() => JSON.parse(key) as string[], [key]);
}
