// The compiled PBKDF2 module as base64 text, made by plugin-vite.ts at build time.
declare module 'virtual:kalvor-pbkdf2-wasm' {
  const base64: string;
  export default base64;
}
