# Asks for a name and greets it; shows how a service talks to the person.
# @ferrule.timeout 60

def runService(pbname):
    name = panel.show_prompt("What is your name?")
    if name is None:
        return
    choice = panel.show_info("Greeting", "Greet %s loudly?" % name, "Loudly", "Quietly", None)
    greeting = "Hello, %s!" % name
    if choice == NSAlertDefaultReturn:
        greeting = greeting.upper()
    pasteboard.declare_types(pbname, [NSStringPboardType])
    pasteboard.write_string(pbname, NSStringPboardType, greeting)
