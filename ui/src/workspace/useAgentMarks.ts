// Which agents work, which wait for the user, and which sessions have no agent: read once at
// mount, then kept by the mark events.
import { useEffect, useState } from 'react';
import { useSubscription } from '../lib/useSubscription';
import { toggled } from '../app/useSessionLife';
import { agentMarks, onAgentWaitingChanged, onAgentWorkingChanged, sessionAgents } from '../sessions/commands';

export interface AgentMarks {
  absent: Record<string, true>;
  waiting: Record<string, true>;
  working: Record<string, true>;
}

export function useAgentMarks(): AgentMarks {
  const [absent, setAbsent] = useState<Record<string, true>>({});
  const [waiting, setWaiting] = useState<Record<string, true>>({});
  const [working, setWorking] = useState<Record<string, true>>({});

  useEffect(() => {
    let live = true;
    sessionAgents().then(
      (answer) => {
        const ids = Array.isArray(answer?.absent) ? answer.absent : [];
        if (live) setAbsent(Object.fromEntries(ids.map((id) => [id, true as const])));
      },
      () => undefined,
    );
    agentMarks().then(
      (answer) => {
        if (!live) return;
        for (const mark of Array.isArray(answer?.marks) ? answer.marks : []) {
          if (mark.waiting) setWaiting((current) => toggled(current, mark.threadId, true));
          if (mark.working) setWorking((current) => toggled(current, mark.threadId, true));
        }
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  useSubscription(onAgentWaitingChanged, (payload) => {
    if (payload) setWaiting((current) => toggled(current, payload.threadId, payload.waiting === true));
  });
  useSubscription(onAgentWorkingChanged, (payload) => {
    if (payload) setWorking((current) => toggled(current, payload.threadId, payload.working === true));
  });
  return { absent, waiting, working };
}
