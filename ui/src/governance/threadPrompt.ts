// The opening prompt typed into a development thread's agent session, and which of a
// development's threads writes the specification levels.
import type { RoleSet } from '../developments/types';
import { translate } from '../i18n/translate';
import { cleanText as clean, collapseSpaces, PASTE_END, PASTE_START } from '../sessions/prompt';

export { collapseSpaces };

export interface PromptInput {
  name: string;
  role?: string | null;
  statement: { title: string; detail: string };
}

// Every value goes through the filter of typed texts: the prompt travels inside a bracketed
// paste, and an escape in a name or a detail could end the paste early.

const collapsed = (text: string) => collapseSpaces(clean(text));

export function developmentThreadPromptText(input: PromptInput, language: string | null | undefined): string {
  const paragraphs: string[][] = [];
  paragraphs.push([`Trabaja en el hilo «${collapsed(input.name)}», en su worktree.`]);
  paragraphs.push([
    'Lo primero, antes de nada: lee `quillaret.md` en la carpeta desde la que corre',
    'esta sesión. Dice qué gobierna este repositorio y cómo se pregunta lo que no',
    'dice. Si no está, dilo y sigue.',
  ]);
  const role = collapsed(input.role ?? '');
  if (role !== '') {
    paragraphs.push([
      `Tu rol es «${role}», y lo que significa NO lo pone este mensaje: lo pone`,
      `\`quillaret-${role}.md\` en la raíz de tu worktree. Léelo antes de tocar`,
      'nada. Si no está, dilo y sigue.',
    ]);
  }
  const detail = clean(input.statement.detail).trim();
  paragraphs.push(['EL ENCARGO', collapsed(input.statement.title), ...(detail === '' ? [] : [detail])]);
  const spoken = collapsed(language ?? '');
  paragraphs.push(
    spoken === ''
      ? [
          'El idioma en que se escribe el gobierno de este proyecto NO CONSTA: su modelo',
          'no se pudo leer. Míralo en `quillaret.md` antes de escribir nada.',
        ]
      : ['IDIOMA', `El gobierno de este proyecto se escribe en «${spoken}».`],
  );
  return paragraphs.map((lines) => lines.join('\n')).join('\n\n');
}

/** The prompt as typed: one bracketed paste, then a carriage return that submits it. */
export function developmentThreadPrompt(input: PromptInput, language: string | null | undefined): string {
  return `${PASTE_START}${developmentThreadPromptText(input, language)}${PASTE_END}\r`;
}

/** The typed prompt in its two writes: the paste, then the carriage return alone. */
export function developmentThreadPromptWrites(input: PromptInput, language: string | null | undefined): [string, string] {
  const typed = developmentThreadPrompt(input, language);
  return [typed.slice(0, -1), '\r'];
}

/** The part of a launch offer's role set that says which role specifies. */
export type RoleSetRoles = Pick<RoleSet, 'roles'>;

export interface DevelopmentThreads {
  threads?: readonly { id: string; role?: string | null }[] | null;
}

/** The thread of the development that holds the set's first spec-level role. */
export function specifyingThreadOf(development: DevelopmentThreads, set: RoleSetRoles | null | undefined): string | undefined {
  if (!set) return undefined;
  const role = (set.roles ?? []).find((candidate) => candidate.declaresSpecLevel === true)?.role;
  if (role === undefined) return undefined;
  return development.threads?.find((thread) => thread.role === role)?.id;
}

/** Why Specify cannot be ordered; nothing when it can. */
export function specifyReason(
  development: DevelopmentThreads,
  set: RoleSetRoles | null | undefined,
  withoutSession: ReadonlySet<string>,
): string | undefined {
  const threadId = specifyingThreadOf(development, set);
  if (threadId === undefined) return translate('development.specifyNoRole');
  if (withoutSession.has(threadId)) return translate('development.specifyNoSession');
  return undefined;
}
