# Installed as runtime/get_sak.make of an OCaml source tree (after
# configure): prints, as shell assignments, how the runtime's build tool
# "sak" is compiled and linked, so that a cross build can build it for the
# build machine.
#   make -s -f get_sak.make print-sak-settings
include Makefile

shell_quote = '$(subst ','"'"',$(1))'

.PHONY: print-sak-settings
print-sak-settings:
	$(info SAK_CC=$(call shell_quote,$(SAK_CC)))
	$(info SAK_CFLAGS=$(call shell_quote,$(SAK_CFLAGS)))
	$(info SAK_LINK=$(call shell_quote,$(call SAK_LINK,$$1,$$2)))
	@:
