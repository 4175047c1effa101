// Builds a class attribute from parts, dropping the falsy ones.
export type ClassPart = string | false | null | undefined | 0;

export function joinClasses(...parts: ClassPart[]): string {
  return parts.filter(Boolean).join(' ');
}
