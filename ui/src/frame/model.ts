// Pure texts and checks of the window frame.
import { translate } from '../i18n/translate';

export const APP_VERSION = '0.1.1';

export interface MachineLoad {
  cpuPercent: number;
  memUsedBytes: number;
  memTotalBytes: number;
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

export function isMachineLoad(payload: unknown): payload is MachineLoad {
  if (typeof payload !== 'object' || payload === null) return false;
  const load = payload as Record<string, unknown>;
  return finite(load.cpuPercent) && finite(load.memUsedBytes) && finite(load.memTotalBytes) && load.memTotalBytes > 0;
}

const GIB = 1024 ** 3;

export function formatGib(bytes: number): string {
  return (bytes / GIB).toFixed(1);
}

export function machineLoadText(load: MachineLoad | null): string {
  if (!load) return translate('statusBar.machineLoadPending');
  return translate('statusBar.machineLoadValue', {
    cpu: Math.round(load.cpuPercent),
    used: formatGib(load.memUsedBytes),
    total: formatGib(load.memTotalBytes),
  });
}

export function sessionCountText(count: number): string {
  return count === 1 ? translate('statusBar.sessionCountOne') : translate('statusBar.sessionCountOther', { count });
}
