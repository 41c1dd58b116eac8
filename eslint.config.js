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

export default tseslint.config(
  { ignores: ['dist/**', 'build/**', 'node_modules/**', 'web/public/**', '**/*.js', '**/*.cjs', '**/*.mjs'] },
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
      '@typescript-eslint/no-misused-promises': ['error', { checksVoidReturn: { attributes: false } }],
      '@typescript-eslint/ban-ts-comment': ['error', { 'ts-ignore': true, 'ts-nocheck': true }],
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      'react-hooks/rules-of-hooks': 'error',
      'no-restricted-globals': [
        'error',
        { name: '__KALVOR_HOTE__', message: 'Passer par web/bridge/.' },
        { name: 'Capacitor', message: 'Passer par web/bridge/.' },
      ],
      'no-restricted-imports': ['error', { patterns: [restrictionDexie, restrictionHote] }],
    },
  },
  {
    files: ['web/core/**/*.{ts,tsx}'],
    rules: { 'no-restricted-imports': ['error', { patterns: [restrictionHote] }] },
  },
  {
    files: ['web/bridge/**/*.{ts,tsx}'],
    rules: {
      'no-restricted-imports': ['error', { patterns: [restrictionDexie] }],
      'no-restricted-globals': 'off',
    },
  },
);
