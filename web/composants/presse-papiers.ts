// Copy to the clipboard for buttons that copy a link, a message or a digest.
// The clipboard may be missing (plain http on the LAN) or refused: callers
// then stay silent, so this reports whether the text was copied.
export async function copierPressePapiers(texte: string): Promise<boolean> {
  try {
    const presse = globalThis.navigator?.clipboard;
    if (!presse || typeof presse.writeText !== 'function') return false;
    await presse.writeText(texte);
    return true;
  } catch {
    return false;
  }
}
