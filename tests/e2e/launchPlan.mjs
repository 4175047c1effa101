// The engine stand-in's launch plan for a project of a governance repository and a code
// repository, as the checks that launch a development over both write it.
import { writeFileSync } from 'node:fs';

// Each role as the engine's launch plan reports it.
const role = (name, display, writes, declaresSpecLevel = false) => ({
  role: name, display, writes, reads: [], declaresSpecLevel, maxReviewRoundsDefault: null,
});

// Writes to `file` the role set "duo", an architect who writes governance and a developer who
// writes the code, and the roots and threads of a launch over `gov` and `app` on the branches given.
export function writeDuoLaunchPlan(file, { gov, app, govBranch, appBranch }) {
  writeFileSync(file, JSON.stringify({
    sets: [{ id: 'duo', name: 'Duo', summary: 'an architect and a developer', roles: [role('architect', 'Architect', ['governance'], true), role('dev', 'Developer', ['governed'])] }],
    plan: {
      roots: [
        { repository: 'gov', role: 'governance', path: gov, exists: true, isGit: true, branch: govBranch },
        { repository: 'app', role: 'governed', path: app, exists: true, isGit: true, branch: appBranch },
      ],
      threads: [
        { role: 'architect', display: 'Architect', roots: [{ repository: 'gov', access: 'writes' }] },
        { role: 'dev', display: 'Developer', roots: [{ repository: 'app', access: 'writes' }] },
      ],
    },
  }));
}
