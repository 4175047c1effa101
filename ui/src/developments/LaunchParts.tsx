// The sections of the launch screen: role candidates, proposed branches, roles with their
// profiles, specification depth and review rounds.
import { translate } from '../i18n/translate';
import { Alert, Field, Fieldset, Input, Select, Table, Text } from '../kit';
import { trunkSourceText } from '../lib/errors';
import type { SpecLevelChoice } from '../threads/createThread';
import { SpecLevelOptions } from '../threads/SpecLevels';
import { candidateLabel, DELIVERY_CAP, type Candidate } from './launch';
import type { ProposedBranch, RoleSpec } from './types';

export interface ProfileOption {
  id: string;
  name?: string;
}

export function CandidateList({ candidates, chosen, onChoose }: { candidates: readonly Candidate[]; chosen: string; onChoose: (id: string) => void }) {
  return (
    <Fieldset className="launch-role" role="radiogroup" legend={translate('launch.role')}>
      <ul>
        {candidates.map((candidate) => {
          const missing = candidate.set ? null : translate('launch.roleMissing', { set: candidate.id });
          const label = candidateLabel(candidate);
          return (
            <li key={candidate.id} title={missing ?? undefined}>
              <label>
                <input
                  type="radio"
                  className="mq-check-input"
                  name="launch-role"
                  value={candidate.id}
                  checked={chosen === candidate.id}
                  disabled={missing !== null}
                  aria-label={missing !== null ? translate('launch.roleBlocked', { role: label, reason: missing }) : undefined}
                  onChange={() => onChoose(candidate.id)}
                />
                <span>{label}</span>
                <span className="what">{missing ?? candidate.set?.summary ?? ''}</span>
              </label>
            </li>
          );
        })}
      </ul>
    </Fieldset>
  );
}

export interface BranchFieldsProps {
  state: { list: ProposedBranch[] } | { failed: string } | null;
  shown: readonly ProposedBranch[];
  valueOf: (branch: ProposedBranch) => string;
  onEdit: (repository: string, value: string) => void;
  error: { repository: string; message: string } | null;
}

export function BranchFields({ state, shown, valueOf, onEdit, error }: BranchFieldsProps) {
  return (
    <Fieldset legend={translate('launch.branches')}>
      <Text variant="caption" as="p">
        {translate('launch.branchesHint')}
      </Text>
      {state === null && (
        <Text variant="caption" as="p" role="status">
          {translate('launch.branchesLoading')}
        </Text>
      )}
      {state !== null && 'failed' in state && (
        <Text variant="caption" as="p" role="status">
          {translate('launch.branchesFailed', { reason: state.failed })}
        </Text>
      )}
      {state !== null &&
        'list' in state &&
        shown.map((branch) => (
          <Field
            key={branch.repository}
            label={branch.repository}
            hint={
              branch.trunk && branch.trunk.trim() !== ''
                ? translate('launch.branchTrunk', { trunk: branch.trunk, source: trunkSourceText(branch.trunkSource) })
                : undefined
            }
            error={error?.repository === branch.repository ? error.message : undefined}
          >
            <Input
              className="mq-mono"
              aria-label={translate('launch.branchOf', { repository: branch.repository })}
              spellCheck={false}
              value={valueOf(branch)}
              onChange={(event) => onEdit(branch.repository, event.target.value)}
            />
          </Field>
        ))}
    </Fieldset>
  );
}

export interface RolesTableProps {
  roles: readonly RoleSpec[];
  profiles: readonly ProfileOption[];
  chosen: Readonly<Record<string, string>>;
  onChoose: (role: string, profileId: string) => void;
}

export function RolesTable({ roles, profiles, chosen, onChoose }: RolesTableProps) {
  const display = (role: RoleSpec) => role.display || role.role;
  const missing = roles.filter((role) => !chosen[role.role]).map(display);
  return (
    <Fieldset className="launch-roles" legend={translate('launch.roles')}>
      <Table
        head={[translate('launch.roles'), translate('launch.rolesAccess')]}
        rowHeader
        rows={roles.map((role) => ({
          key: role.role,
          cells: [
            <>
              <span className="name">{display(role)}</span>
              <Select
                aria-label={translate('launch.roleProfile', { role: display(role) })}
                value={chosen[role.role] ?? ''}
                onChange={(event) => onChoose(role.role, event.target.value)}
              >
                <option value="">{translate('launch.profilePlaceholder')}</option>
                {profiles.map((profile) => (
                  <option key={profile.id} value={profile.id}>
                    {profile.name || profile.id}
                  </option>
                ))}
              </Select>
            </>,
            <>
              {(role.writes ?? []).map((entry) => (
                <span key={`w:${entry}`} className="writes">
                  {entry} {translate('launch.writes')}
                </span>
              ))}
              {(role.reads ?? []).map((entry) => (
                <span key={`r:${entry}`} className="reads">
                  {entry} {translate('launch.reads')}
                </span>
              ))}
            </>,
          ],
        }))}
      />
      {missing.length > 0 && (
        <Text variant="caption" as="p" role="status">
          {translate('launch.noProfile', { role: missing.join(', ') })}
        </Text>
      )}
    </Fieldset>
  );
}

export function SpecLevelSet({ choice, onPick }: { choice: SpecLevelChoice; onPick: (id: string) => void }) {
  return (
    <Fieldset className="spec-level" legend={translate('launch.specDepth')} disabled={choice.disabled}>
      <Text variant="caption" as="p">
        {translate('launch.specDepthHint')}
      </Text>
      <SpecLevelOptions choice={choice} name="launch-spec-level" onPick={onPick} />
      {!choice.disabled && (
        <Text variant="caption" as="p" className="not-briefed">
          {translate('launch.specDepthNotBriefed')}
        </Text>
      )}
    </Fieldset>
  );
}

export function RoundsSet({ text, value, onChange }: { text: string; value: number; onChange: (text: string) => void }) {
  return (
    <Fieldset className="launch-rounds" legend={translate('launch.rounds')}>
      <Input type="number" min={1} aria-label={translate('launch.rounds')} value={text} onChange={(event) => onChange(event.target.value)} />
      <Text variant="caption" as="p">
        {translate('launch.roundsHint')}
      </Text>
      <Text variant="caption" as="p" className="cap">
        {translate('launch.rounds.cap', { cap: DELIVERY_CAP })}
      </Text>
      {value > DELIVERY_CAP && <Alert tone="warning">{translate('launch.rounds.overCap', { cap: DELIVERY_CAP })}</Alert>}
    </Fieldset>
  );
}
