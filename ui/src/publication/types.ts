// The transcript of a publication as the window builds it from the publication events.

export interface PublicationLine {
  kind: 'command' | 'output' | 'outcome';
  step?: string;
  text: string;
  outcome?: string;
}

export interface PublicationTranscript {
  operationId: string | null;
  lines: PublicationLine[];
  running: boolean;
  ok: boolean | null;
  failedStep: string | null;
}

export const EMPTY_TRANSCRIPT: PublicationTranscript = {
  operationId: null,
  lines: [],
  running: false,
  ok: null,
  failedStep: null,
};
