// Drives the built morvaquentis-mcp through the standard TypeScript MCP client over stdio, as an
// agent's command-line tool does. The client checks every structured result against the tool's
// declared output schema, failures included, so a failure must arrive as a readable result and
// never as a thrown client error.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { McpError } from '@modelcontextprotocol/sdk/types.js';

const here = dirname(fileURLToPath(import.meta.url));
const program =
  process.env.MORVAQUENTIS_MCP ?? resolve(here, '../../build/mcp/morvaquentis-mcp');

let home;
let client;

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'mq-mcp-client-'));
  const transport = new StdioClientTransport({
    command: program,
    env: { PATH: process.env.PATH ?? '/usr/bin:/bin', QUILLARET_HOME: home },
    stderr: 'inherit',
  });
  client = new Client({ name: 'morvaquentis-client-test', version: '1.0.0' });
  await client.connect(transport);
  // Fills the client's output-schema validators, as an agent does before its first call.
  await client.listTools();
});

after(async () => {
  await client?.close();
  if (home) rmSync(home, { recursive: true, force: true });
});

// The structured content of a call that must succeed.
async function succeeded(name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.isError, false, JSON.stringify(result));
  assert.equal(result.structuredContent.ok, true);
  return result.structuredContent;
}

test('server name, version and the five tools', async () => {
  assert.deepEqual(client.getServerVersion(), { name: 'morvaquentis', version: '0.1.1' });
  const { tools } = await client.listTools();
  assert.deepEqual(
    tools.map((tool) => tool.name),
    ['list_tasks', 'get_task', 'create_task', 'update_task', 'set_task_state'],
  );
  assert.deepEqual(await client.ping(), {});
});

test('create, list, get, update and set state round trip', async () => {
  const created = await succeeded('create_task', {
    title: '  Write the release notes ',
    description: 'For 0.1 — both programs',
    priority: 'high',
  });
  assert.equal(created.task.title, 'Write the release notes');
  assert.equal(created.task.state, 'pending');
  const id = created.task.id;

  const listed = await succeeded('list_tasks', {});
  assert.equal(listed.total, 1);
  assert.equal(listed.truncated, false);
  assert.deepEqual(
    listed.tasks.map((task) => [task.id, task.title, task.has_description]),
    [[id, 'Write the release notes', true]],
  );

  const got = await succeeded('get_task', { id });
  assert.equal(got.task.description, 'For 0.1 — both programs');
  assert.equal(got.task.priority, 'high');

  const updated = await succeeded('update_task', { id, title: 'Release notes', priority: null });
  assert.equal(updated.task.title, 'Release notes');
  assert.equal(updated.task.priority, undefined);

  const done = await succeeded('set_task_state', { id, state: 'done' });
  assert.equal(done.task.state, 'done');
  assert.equal((await succeeded('list_tasks', {})).total, 0);
  assert.equal((await succeeded('list_tasks', { include_done: true })).total, 1);
});

test('every tool failure reaches the caller as a result with the exact message', async () => {
  const { task } = await succeeded('create_task', { title: 'target' });
  const idMessage = "'id' must be an integer between 1 and 18446744073709551615";
  const cases = [
    ['get_task', { id: 999 }, 'task_not_found', 'no task with id 999 in the general task list'],
    ['set_task_state', { id: 999, state: 'done' }, 'task_not_found',
      'no task with id 999 in the general task list'],
    ['update_task', { id: 999, title: 'x' }, 'task_not_found',
      'no task with id 999 in the general task list'],
    ['get_task', { id: 0 }, 'invalid_arguments', idMessage],
    ['list_tasks', { limit: 500 }, 'invalid_arguments',
      "'limit' must be an integer between 1 and 200"],
    ['list_tasks', { colour: 'red' }, 'invalid_arguments',
      "unknown argument 'colour'; this tool takes project, include_done, limit"],
    ['create_task', { title: ' ' }, 'invalid_title', 'title must not be empty after trimming'],
    ['set_task_state', { id: task.id, state: 'Done' }, 'invalid_arguments',
      "'state' must be one of pending, planned, implementing, done"],
    ['update_task', { id: task.id }, 'nothing_to_update',
      "give 'title', 'description', 'priority' or several of them"],
  ];
  for (const [name, args, code, message] of cases) {
    const result = await client.callTool({ name, arguments: args });
    assert.equal(result.isError, true, `${name} ${JSON.stringify(args)}`);
    assert.deepEqual(result.content, [{ type: 'text', text: message }]);
    assert.deepEqual(result.structuredContent, { error: { code, message }, ok: false });
  }
});

test('an unknown tool stays a protocol error', async () => {
  await assert.rejects(
    client.callTool({ name: 'drop_task', arguments: {} }),
    (error) => error instanceof McpError && error.code === -32602 &&
      error.message.includes("unknown tool 'drop_task'"),
  );
});
