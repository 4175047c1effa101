// The slug of a name as the window previews it: close to the native one that names the folders
// and branches of threads and the files of agent profiles, which stays the authority.

export const SLUG_MAX = 100;

/** Accented letters folded to plain ones; the name is lower-cased first. */
export const SLUG_FOLD: Readonly<Record<string, string>> = {
  á: 'a', à: 'a', â: 'a', ä: 'a', ã: 'a', å: 'a',
  é: 'e', è: 'e', ê: 'e', ë: 'e',
  í: 'i', ì: 'i', î: 'i', ï: 'i',
  ó: 'o', ò: 'o', ô: 'o', ö: 'o', õ: 'o', ø: 'o',
  ú: 'u', ù: 'u', û: 'u', ü: 'u',
  ñ: 'n',
  ç: 'c',
  ß: 'ss',
  æ: 'ae',
};

export function previewSlug(name: string): string {
  const folded = Array.from(name.toLowerCase(), (char) => SLUG_FOLD[char] ?? char).join('');
  const slug = folded.replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '');
  return slug.slice(0, SLUG_MAX).replace(/-+$/, '');
}
