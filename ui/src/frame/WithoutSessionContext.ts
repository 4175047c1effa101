// Threads known to have no agent session, as the workspace reports them; the session counter
// leaves them out.
import { createContext } from 'react';

export const WithoutSessionContext = createContext<Readonly<Record<string, true>>>({});
