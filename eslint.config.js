import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';

// Only web/core/ talks to the database library, and only web/bridge/ talks to a host.
const restrictionDexie = {
  group: ['dexie', 'dexie/*'],
  message: 'Seul web/core/ accède à la base (Dexie).',
};
const restrictionHote = {
  group: ['**/bridge/*', '!**/bridge/index', '!**/bridge'],
  message: 'Passer par web/bridge/index.ts.',
};

// The layers of web/, bottom to top. A folder imports only from its own layer
// or below, and another folder only through its index.ts. Feature folders are
// listed before they exist so that they land in the right place.
const COUCHES = [
  ['commun', 'format', 'bridge', 'types', 'deploiement'],
  ['core'],
  ['security', 'documents', 'sharing', 'backup', 'formation', 'mises-a-jour'],
  ['composants'],
  ['screens'],
  ['shell'],
];
const DOSSIERS = COUCHES.flat();

/** Import patterns a file of `dossier` may not use. */
function interditsPour(dossier, { fixtures = false } = {}) {
  const niveau = COUCHES.findIndex((c) => c.includes(dossier));
  const superieurs = COUCHES.slice(niveau + 1).flat();
  const motifs = [];
  if (superieurs.length > 0) {
    motifs.push({
      group: superieurs.flatMap((d) => [`**/${d}`, `**/${d}/**`]),
      message: `web/${dossier}/ est sous ces dossiers dans l'architecture : importer vers le bas seulement.`,
    });
  }
  // Deep imports reach up and across ("../x/y"); a folder's own sub-folders
  // ("./y") stay free. A screen is entered through screens/<ecran>/index.ts.
  const profonds = DOSSIERS.filter((d) => d !== 'screens').map((d) => `../**/${d}/*`);
  profonds.push('../**/screens/*/*');
  if (fixtures) profonds.push('!**/*.fixture');
  motifs.push({ group: profonds, message: 'Importer un autre dossier par son index.ts.' });
  if (dossier !== 'core') motifs.push(restrictionDexie);
  if (dossier !== 'bridge') motifs.push(restrictionHote);
  return motifs;
}

const reglesCouches = DOSSIERS.flatMap((dossier) => [
  {
    files: [`web/${dossier}/**/*.{ts,tsx}`],
    rules: { 'no-restricted-imports': ['error', { patterns: interditsPour(dossier) }] },
  },
  {
    // Tests and benchmarks may use the test-only *.fixture.ts files.
    files: [`web/${dossier}/**/*.test.{ts,tsx}`],
    rules: {
      'no-restricted-imports': ['error', { patterns: interditsPour(dossier, { fixtures: true }) }],
    },
  },
]);

export default tseslint.config(
  {
    ignores: [
      'dist/**',
      'build/**',
      'node_modules/**',
      'web/public/**',
      '**/*.js',
      '**/*.cjs',
      '**/*.mjs',
    ],
  },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['web/**/*.{ts,tsx}', 'e2e/**/*.ts', 'bench/**/*.ts'],
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      '@typescript-eslint/no-floating-promises': 'error',
      '@typescript-eslint/no-misused-promises': [
        'error',
        { checksVoidReturn: { attributes: false } },
      ],
      '@typescript-eslint/ban-ts-comment': ['error', { 'ts-ignore': true, 'ts-nocheck': true }],
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_' },
      ],
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      'no-restricted-globals': [
        'error',
        { name: '__KALVOR_HOTE__', message: 'Passer par web/bridge/.' },
        { name: 'Capacitor', message: 'Passer par web/bridge/.' },
      ],
      'no-restricted-imports': ['error', { patterns: [restrictionDexie, restrictionHote] }],
    },
  },
  ...reglesCouches,
  {
    files: ['web/bridge/**/*.{ts,tsx}'],
    rules: { 'no-restricted-globals': 'off' },
  },
);
