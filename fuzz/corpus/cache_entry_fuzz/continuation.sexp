((PATH_COMPILER "C:\\VC\\bin;C:\\Kits\\bin")
 (LIB "C:\\VC\\lib\\x64")
 (LIBPATH "")
 (CMAKE_GENERATOR_INSTANCE "C:\\Program Files\\VS")
 (INCLUDE
  "C:\\VC\\include;\
   \nC:\\Kits\\include"))
