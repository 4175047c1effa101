import { describe, expect, it } from 'vitest';
import { developmentThreadPrompt, developmentThreadPromptText, developmentThreadPromptWrites, specifyReason } from './threadPrompt';

const FIXED = [
  'Lo primero, antes de nada: lee `quillaret.md` en la carpeta desde la que corre',
  'esta sesión. Dice qué gobierna este repositorio y cómo se pregunta lo que no',
  'dice. Si no está, dilo y sigue.',
].join('\n');
const NO_LANGUAGE = [
  'El idioma en que se escribe el gobierno de este proyecto NO CONSTA: su modelo',
  'no se pudo leer. Míralo en `quillaret.md` antes de escribir nada.',
].join('\n');

describe('development thread prompt', () => {
  it('writes the five paragraphs with the values collapsed', () => {
    const text = developmentThreadPromptText(
      { name: 'login   \tform', role: ' architect ', statement: { title: 'login   \tform', detail: '  ' } },
      'es',
    );
    expect(text.split('\n\n')).toEqual([
      'Trabaja en el hilo «login form», en su worktree.',
      FIXED,
      [
        'Tu rol es «architect», y lo que significa NO lo pone este mensaje: lo pone',
        '`quillaret-architect.md` en la raíz de tu worktree. Léelo antes de tocar',
        'nada. Si no está, dilo y sigue.',
      ].join('\n'),
      'EL ENCARGO\nlogin form',
      'IDIOMA\nEl gobierno de este proyecto se escribe en «es».',
    ]);
  });

  it.each([
    ['no role', undefined],
    ['a blank role', ' \t'],
    ['a null role', null],
  ])('leaves the role paragraph out for %s, and says the language is unknown without one', (_, role) => {
    const text = developmentThreadPromptText({ name: 't', role, statement: { title: 'T', detail: '' } }, null);
    expect(text).toBe(['Trabaja en el hilo «t», en su worktree.', FIXED, 'EL ENCARGO\nT', NO_LANGUAGE].join('\n\n'));
    expect(developmentThreadPromptText({ name: 't', role, statement: { title: 'T', detail: '' } }, '  ')).toBe(text);
  });

  it('keeps the inner breaks and spacing of the detail, trimming only its ends', () => {
    const text = developmentThreadPromptText({ name: 't', statement: { title: 'T', detail: '\n  first  line\n\n   second\n ' } }, 'en');
    expect(text).toContain('EL ENCARGO\nT\nfirst  line\n\n   second\n\nIDIOMA');
  });

  it('is typed as one bracketed paste in two writes', () => {
    const input = { name: 't', statement: { title: 'T', detail: '' } };
    const typed = developmentThreadPrompt(input, 'es');
    expect(typed).toBe(`\u001b[200~${developmentThreadPromptText(input, 'es')}\u001b[201~\r`);
    expect(developmentThreadPromptWrites(input, 'es')).toEqual([typed.slice(0, -1), '\r']);
  });

  it('keeps every value from closing the paste early', () => {
    const evil = 'x\u001b[201~\u0007y';
    const [paste] = developmentThreadPromptWrites({ name: evil, role: evil, statement: { title: evil, detail: `a\n${evil}` } }, evil);
    const inner = paste.slice('\u001b[200~'.length, -'\u001b[201~'.length);
    expect(inner).not.toContain('\u001b');
    expect(inner).not.toContain('\u0007');
    expect(inner).toContain('«x[201~y»');
    expect(inner).toContain('a\nx[201~y');
  });
});

describe('specify reason', () => {
  const set = { roles: [{ role: 'dev' }, { role: 'spec', declaresSpecLevel: true }, { role: 'spec2', declaresSpecLevel: true }] };
  const development = { threads: [{ id: 't1', role: 'dev' }, { id: 't2', role: 'spec' }] };

  it.each([
    ['no role set', development, undefined, new Set<string>(), 'Specify (this role set declares no specifying role)'],
    ['no spec-level role', development, { roles: [{ role: 'dev' }] }, new Set<string>(), 'Specify (this role set declares no specifying role)'],
    ['the role held by no thread', { threads: [{ id: 't1', role: 'dev' }] }, set, new Set<string>(), 'Specify (this role set declares no specifying role)'],
    ['a thread without session', development, set, new Set(['t2']), 'Specify (the specifying thread has no live session)'],
    ['a live specifying thread', development, set, new Set(['t1']), undefined],
  ])('%s', (_, dev, roles, without, expected) => {
    expect(specifyReason(dev, roles, without)).toBe(expected);
  });
});
