; velq variables
((VELQ_HOME ("C:\\Users\\me\\AppData\\Local\\Programs\\Velq"))
 #| the installed tools,
    one per line |#
 (VELQ_TOOLS (ocamlfind ocamlc "ocaml opt"))
 #; (DISABLED (x))
 (EMPTY ()))
