// A root's recent history: one row per commit beside its lane graph, with a detail card for
// the selected one.
import { useMemo, useState } from 'react';
import { translate } from '../../i18n/translate';
import { Badge, Button, EmptyText, Table } from '../../kit';
import type { Commit } from '../api';
import { CommitDetail } from './CommitDetail';
import { GitGraph } from './GitGraph';
import { childrenFirst, hueStyle, laneLayout, relativeWhen } from './model';

export interface GitLogProps {
  root: string;
  commits: readonly Commit[];
  currentBranch: string | undefined;
  more: boolean;
  onLoadMore: () => void;
  onOpenCommit: (root: string, sha: string) => void;
}

export function GitLog({ root, commits: page, currentBranch, more, onLoadMore, onOpenCommit }: GitLogProps) {
  const [selected, setSelected] = useState<string | null>(null);
  // Rows and lanes share one order, children before their parents.
  const commits = useMemo(() => childrenFirst(page), [page]);
  const layout = useMemo(() => laneLayout(commits), [commits]);
  // The selection outlives reloads while its commit is still listed.
  const chosen = commits.find((commit) => commit.sha === selected);

  if (commits.length === 0) return <EmptyText>{translate('git.noCommits')}</EmptyText>;

  const now = Date.now();
  const rows = commits.map((commit, index) => ({
    key: commit.sha,
    selected: commit.sha === selected,
    onClick: () => setSelected((current) => (current === commit.sha ? null : commit.sha)),
    cells: [
      <GitGraph
        key="graph"
        row={layout[index] ?? { sha: commit.sha, lane: 0, colorKey: commit.sha, incoming: false, outgoing: false, through: [], forks: [], lanes: 1 }}
        ringed={currentBranch !== undefined && currentBranch !== '' && commit.refs.includes(currentBranch)}
      />,
      <span key="subject" className="log-subject">
        {commit.refs.map((ref, refIndex) => (
          <Badge key={`${refIndex}:${ref}`} className="ref-chip mq-mono" style={hueStyle(ref)}>
            {ref}
          </Badge>
        ))}
        <span className="summary" title={commit.summary}>
          {commit.summary}
        </span>
      </span>,
      <span key="author" className="author">
        {commit.author}
      </span>,
      <span key="when" className="when">
        {relativeWhen(commit.date, now)}
      </span>,
    ],
  }));

  return (
    <div className="git-log">
      <Table rows={rows} />
      {more && (
        <Button variant="link" size="sm" className="load-more" onClick={onLoadMore}>
          {translate('git.loadMore')}
        </Button>
      )}
      {chosen && <CommitDetail commit={chosen} onOpenDiff={() => onOpenCommit(root, chosen.sha)} />}
    </div>
  );
}
