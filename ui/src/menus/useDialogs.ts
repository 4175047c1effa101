// Which of the app's dialogs are open, and with what.
import { useState } from 'react';
import type { StartIntent } from '../projects/StartScreen';
import type { Thread } from '../threads/types';
import type { Development } from '../developments/types';
import type { RoutedDialog } from './model';

export function useDialogs() {
  const [openDialog, setOpenDialog] = useState<RoutedDialog | null>(null);
  const [startIntent, setStartIntent] = useState<StartIntent>(null);
  const [projectSettingsFor, setProjectSettingsFor] = useState<string | null>(null);
  const [importEngineRoot, setImportEngineRoot] = useState<{ root: string } | null>(null);
  const [liveCloseFailure, setLiveCloseFailure] = useState<{ id: string; message: string } | null>(null);
  const [importThreadsFor, setImportThreadsFor] = useState<{ id: string; name: string } | null>(null);
  const [piecesFor, setPiecesFor] = useState<Development | null>(null);
  const [retireTarget, setRetireTarget] = useState<{ projectId: string; developmentId: string } | null>(null);
  const [resetFor, setResetFor] = useState<Thread | null>(null);
  return {
    openDialog,
    setOpenDialog,
    startIntent,
    setStartIntent,
    projectSettingsFor,
    setProjectSettingsFor,
    importEngineRoot,
    setImportEngineRoot,
    liveCloseFailure,
    setLiveCloseFailure,
    importThreadsFor,
    setImportThreadsFor,
    piecesFor,
    setPiecesFor,
    retireTarget,
    setRetireTarget,
    resetFor,
    setResetFor,
  };
}

export type DialogState = ReturnType<typeof useDialogs>;
