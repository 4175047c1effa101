// The publication bar above the tree, fed from the publication store and the preferences.
import { PublishBar } from '../publication/PublishBar';
import type { Preferences } from '../settings/types';
import type { PublicationStore } from '../publication/usePublication';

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
      onPublish={(publishRoot, message) => {
        // The bottom panel opens first, so the publication tab shows the transcript from its start.
        expand();
        publication.start(publishRoot, message).catch(fail);
      }}
      clientReady={preferences === null || clientMissing === null}
      clientMissing={clientMissing}
    />
  );
}
