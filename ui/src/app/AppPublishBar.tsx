// The publication bar above the tree, fed from the publication store and the preferences.
import { PublishBar } from '../stubs/runs';
import type { Preferences } from '../stubs/types';
import type { PublicationStore } from '../stubs/usePublication';

export interface AppPublishBarProps {
  root: string | null;
  publication: PublicationStore;
  preferences: Preferences | null;
  expand: () => void;
  fail: (error: unknown) => void;
}

export function AppPublishBar({ root, publication, preferences, expand, fail }: AppPublishBarProps) {
  const url = preferences?.ombriskUrl?.trim() ?? '';
  const token = preferences?.ombriskClientTokenPath?.trim() ?? '';
  const transcript = publication.at(root);
  let clientMissing: 'url' | 'clientTokenPath' | null = null;
  if (preferences !== null) clientMissing = url === '' ? 'url' : token === '' ? 'clientTokenPath' : null;
  return (
    <PublishBar
      root={root}
      running={publication.running(root)}
      outcome={{ ok: transcript.ok, failedStep: transcript.failedStep }}
      error={publication.error}
      onDismissError={publication.dismissError}
      onPublish={(...args: unknown[]) => {
        expand();
        if (root) publication.start(root, ...args).catch(fail);
      }}
      clientReady={preferences === null || clientMissing === null}
      clientMissing={clientMissing}
    />
  );
}
