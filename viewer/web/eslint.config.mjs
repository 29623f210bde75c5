// The page's lint (run by scripts/check-changed with tests/browser's eslint):
// ES modules in the browser, pdf.js the one global of its own. The rules are
// eslint's recommended ones that catch faults, named here because this folder
// has no node_modules of its own to import them from.
export default [
  {
    files: ["**/*.js"],
    languageOptions: {
      ecmaVersion: 2024,
      sourceType: "module",
      globals: {
        window: "readonly", document: "readonly", location: "readonly", history: "readonly",
        navigator: "readonly", sessionStorage: "readonly", performance: "readonly", console: "readonly",
        fetch: "readonly", WebSocket: "readonly", URL: "readonly", URLSearchParams: "readonly", Blob: "readonly",
        Image: "readonly", IntersectionObserver: "readonly", AbortController: "readonly",
        TextEncoder: "readonly", TextDecoder: "readonly", setTimeout: "readonly", clearTimeout: "readonly",
        setInterval: "readonly", clearInterval: "readonly", globalThis: "readonly",
      },
    },
    rules: {
      "constructor-super": "error", "for-direction": "error", "getter-return": "error",
      "no-async-promise-executor": "error", "no-case-declarations": "error", "no-class-assign": "error",
      "no-compare-neg-zero": "error", "no-cond-assign": "error", "no-const-assign": "error",
      "no-constant-binary-expression": "error", "no-constant-condition": ["error", {checkLoops: false}],
      "no-control-regex": "off",  // file names are cleaned of control characters on purpose
      "no-debugger": "error", "no-delete-var": "error", "no-dupe-args": "error", "no-dupe-class-members": "error",
      "no-dupe-else-if": "error", "no-dupe-keys": "error", "no-duplicate-case": "error", "no-empty": "error",
      "no-empty-character-class": "error", "no-empty-pattern": "error", "no-ex-assign": "error",
      "no-fallthrough": "error", "no-func-assign": "error", "no-global-assign": "error", "no-import-assign": "error",
      "no-invalid-regexp": "error", "no-irregular-whitespace": "error", "no-loss-of-precision": "error",
      "no-misleading-character-class": "error", "no-new-native-nonconstructor": "error", "no-obj-calls": "error",
      "no-prototype-builtins": "error", "no-redeclare": "error", "no-regex-spaces": "error", "no-self-assign": "error",
      "no-setter-return": "error", "no-shadow-restricted-names": "error", "no-sparse-arrays": "error",
      "no-this-before-super": "error", "no-undef": "error", "no-unexpected-multiline": "error",
      "no-unreachable": "error", "no-unsafe-finally": "error", "no-unsafe-negation": "error",
      "no-unsafe-optional-chaining": "error", "no-unused-labels": "error", "no-unused-private-class-members": "error",
      "no-unused-vars": "error", "no-useless-backreference": "error", "no-useless-catch": "error",
      "no-useless-escape": "error", "no-with": "error", "require-yield": "error", "use-isnan": "error",
      "valid-typeof": "error",
      "no-var": "error", "prefer-const": "error", "eqeqeq": "error",
      "no-duplicate-imports": "error", "no-shadow": "off",
    },
  },
];
