import { afterEach, describe, expect, it, vi } from 'vitest';
import { webcrypto } from 'node:crypto';
import {
  deriverEmpreinte,
  deriverEmpreintesEnParallele,
  empreinteSha256,
  empreinteSha256Synchrone,
  fournisseurCourant,
  fournisseurNatif,
  fournisseurSecours,
  genererSel,
  hmacSha256Hex,
  uuid,
  uuidDepuisOctets,
  versHex,
} from './crypto';

const natif = fournisseurNatif(webcrypto.subtle as SubtleCrypto);
const fournisseurs = [natif, fournisseurSecours];
const SEL_SALT_HEX = versHex(new TextEncoder().encode('salt'));
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('crypto', () => {
  it.each(fournisseurs)('hashes the published SHA-256 vector ($nom)', async (f) => {
    expect(await empreinteSha256('abc', f)).toBe(
      'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad',
    );
    expect(await empreinteSha256('é|Ω', f)).toBe(empreinteSha256Synchrone('é|Ω'));
    // The synchronous path copies ASCII itself and hands anything else to the encoder.
    for (const texte of ['abc', `x\u007f${'a'.repeat(90)}`, `${'a'.repeat(90)}€`, '\u0080', '']) {
      expect(empreinteSha256Synchrone(texte)).toBe(await empreinteSha256(texte, f));
    }
  });

  it.each(fournisseurs)('keys the RFC 4231 HMAC-SHA-256 vectors ($nom)', async (f) => {
    expect(await hmacSha256Hex('Jefe', 'what do ya want for nothing?', f)).toBe(
      '5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843',
    );
    // A key longer than a block is hashed first: the two paths agree there too.
    const longue = 'k'.repeat(131);
    expect(await hmacSha256Hex(longue, 'nonce', f)).toBe(
      await hmacSha256Hex(longue, 'nonce', fournisseurSecours),
    );
    expect(await hmacSha256Hex('a'.repeat(64), 'é', f)).toBe(
      await hmacSha256Hex('a'.repeat(64), 'é', natif),
    );
  });

  it.each(fournisseurs)('derives the published PBKDF2-HMAC-SHA-256 vectors ($nom)', async (f) => {
    expect(await deriverEmpreinte('password', SEL_SALT_HEX, 1, f)).toBe(
      '120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b',
    );
    expect(await deriverEmpreinte('password', SEL_SALT_HEX, 4096, f)).toBe(
      'c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a',
    );
  });

  it('gives the same PIN hash on both paths at the full cost', async () => {
    const sel = genererSel();
    const [a, b] = await Promise.all(
      fournisseurs.map((f) => deriverEmpreinte('042917', sel, undefined, f)),
    );
    expect(a).toMatch(/^[0-9a-f]{64}$/);
    expect(b).toBe(a);
  });

  it.each([
    ['a key longer than a block, with accents', 'é😀'.repeat(30), 'ab'.repeat(40), 1000, 256],
    ['an empty secret and two output blocks', '', '00', 3, 512],
    ['a key of exactly one block and 33 bytes out', 'k'.repeat(64), 'ff'.repeat(55), 2, 264],
  ])('derives %s alike on both paths', async (_cas, secret, selHex, iterations, bits) => {
    const sel = Uint8Array.from(Buffer.from(selHex, 'hex'));
    const octets = new TextEncoder().encode(secret);
    const [a, b] = await Promise.all(
      fournisseurs.map((f) => f.pbkdf2(octets, sel, iterations, bits)),
    );
    expect(a).toHaveLength(Math.ceil(bits / 8));
    expect(versHex(b)).toBe(versHex(a));
  });

  it('gives the same hashes when several derivations run side by side', async () => {
    const demandes = [
      { secret: '042917', selHex: genererSel() },
      { secret: 'mot de passe é', selHex: genererSel() },
    ];
    const seuls = await Promise.all(
      demandes.map((d) => deriverEmpreinte(d.secret, d.selHex, 5000, natif)),
    );
    expect(await deriverEmpreintesEnParallele(demandes, 5000, fournisseurSecours)).toEqual(seuls);
  });

  it('uses the JavaScript derivation where WebAssembly is missing', async () => {
    vi.stubGlobal('WebAssembly', undefined);
    expect(await deriverEmpreinte('password', SEL_SALT_HEX, 1, fournisseurSecours)).toBe(
      '120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b',
    );
  });

  it('falls back when the page is not a secure context', async () => {
    vi.stubGlobal('crypto', {
      getRandomValues: (t: Uint8Array) => webcrypto.getRandomValues(t),
    });
    expect(fournisseurCourant().nom).toBe('wasm');
    expect(uuid()).toMatch(UUID_V4);
    expect(genererSel()).toMatch(/^[0-9a-f]{32}$/);
    expect(await deriverEmpreinte('password', SEL_SALT_HEX, 1)).toBe(
      '120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b',
    );
  });

  it('refuses to make identifiers without a secure random source', () => {
    vi.stubGlobal('crypto', undefined);
    expect(() => genererSel()).toThrow(/aléatoire/);
  });

  it('sets the version and variant bits of fallback UUIDs', () => {
    expect(uuidDepuisOctets(new Uint8Array(16).fill(0xff))).toBe(
      'ffffffff-ffff-4fff-bfff-ffffffffffff',
    );
    expect(uuid()).toMatch(UUID_V4);
  });

  it('refuses a malformed salt', async () => {
    await expect(deriverEmpreinte('123456', 'zz', 1)).rejects.toThrow(/hexadécimal/);
  });
});
